// The registry of schemes: query functions in registration order, the debug list, and the
// construction of the scheme a job selects by unique id.
#include <cstdint>
#include <string>

#include "bbm/BBSchemeRegistry.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeUnit.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

using bbm::kBadBlockMgrFile;

namespace {
constexpr u16 kLineNullEntry = 1188;
constexpr u16 kLineNoParams = 1229;
constexpr u16 kLineMissingKey = 1241;
constexpr u16 kLineUnsupported = 1262;
constexpr u16 kLineQueryFailed = 1271;
constexpr u16 kLineConstructFailed = 1290;

constexpr const char* ErrMsgQueryBBScheme = "Error querying BadBlocking Scheme";
constexpr const char* ErrMsgConBBScheme = "Error constructing BadBlocking Scheme";

// The debug list is written in pieces of about this many characters.
constexpr std::size_t kListFlushLength = 1024;
constexpr std::size_t kMaxKeyLength = 99;

// Slots 0 to iNumBBQEntries - 1 are in use, in registration order; the index decides which of two
// equal ids is found.
BadBlockMgr::QueryFunc BBQ_Ptrs[BadBlockMgr::MAX_BB_SCHEMES];
int iNumBBQEntries = 0;
bool g_builtins_registered = false;

// Returns the new number of entries, not an index: the first append gives 1. A full table stays as
// it is and gives -1.
int Append(BadBlockMgr::QueryFunc query)
{
    if (iNumBBQEntries >= BadBlockMgr::MAX_BB_SCHEMES) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries++] = query;
    return iNumBBQEntries;
}

// Registers the schemes of the build in the table's order, once, before anything else.
void EnsureRegistered()
{
    if (g_builtins_registered)
        return;
    // Set before the loop, which calls Append and not AddBBScheme, since the latter would come
    // back here.
    g_builtins_registered = true;
    for (const bbm::SchemeSlot& slot : bbm::SchemeTable())
        if (slot.query)
            Append(slot.query);
}

bool QueryId(BadBlockMgr::QueryFunc query, u32& id)
{
    // The id travels in the pointer value itself and is not an address. Id 0 therefore comes back
    // as a null pointer, so only the return value of the query tells success from failure.
    void* out = nullptr;
    if (!query(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &out))
        return false;
    id = static_cast<u32>(reinterpret_cast<std::uintptr_t>(out));
    return true;
}

// The first entry, in registration order, whose unique id is `id`.
BadBlockMgr::QueryFunc FindById(u32 id)
{
    EnsureRegistered();
    // Null entries and entries that refuse the query are passed over. With duplicate ids the
    // earlier one wins, so a scheme added later cannot replace one from the table.
    for (int i = 0; i < iNumBBQEntries; ++i) {
        u32 entry_id = 0;
        if (BBQ_Ptrs[i] && QueryId(BBQ_Ptrs[i], entry_id) && entry_id == id)
            return BBQ_Ptrs[i];
    }
    return nullptr;
}

// Gives null both when the query is refused and when the scheme answers with a null constructor;
// callers treat the two alike.
BadBlockMgr::SchemeCtr QueryFactory(BadBlockMgr::QueryFunc query)
{
    void* out = nullptr;
    if (!query(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR, &out))
        return nullptr;
    return reinterpret_cast<BadBlockMgr::SchemeCtr>(out);
}
} // namespace

namespace bbm {

// What *out holds depends on the selector: a string pointer, the id as a pointer value, or a
// function pointer. The strings still belong to the unit and must not be freed or written. An
// unknown selector returns false and leaves *out untouched.
bool AnswerSchemeQuery(const SchemeUnit& unit, BadBlockMgr::BB_SUPPORT_QUERY_E selector, void** out)
{
    switch (selector) {
    case BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME:
        *out = const_cast<char*>(unit.BBSchemeName);
        return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID:
        *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(unit.BBUniqueID));
        return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME:
        *out = const_cast<char*>(unit.BBFileName);
        return true;
    case BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR:
        *out = reinterpret_cast<void*>(unit.fpBBSchemeCtr);
        return true;
    }
    return false;
}

DeviceCheck SchemeDeviceCheck(BadBlockMgr::QueryFunc query)
{
    // Testing query first keeps a null argument from matching the empty places of the table, whose
    // query is null too. Schemes added through AddBBScheme without a place in the table end up
    // with null.
    for (const SchemeSlot& slot : SchemeTable())
        if (query && slot.query == query && slot.device_check)
            return slot.device_check();
    return nullptr;
}

} // namespace bbm

int BadBlockMgr::AddBBScheme(QueryFunc query)
{
    // The table's schemes go in first, so an added scheme always follows them in search order and
    // in the debug list.
    EnsureRegistered();
    return Append(query);
}

std::span<const BadBlockMgr::QueryFunc> BadBlockMgr::BBSchemeEntries()
{
    EnsureRegistered();
    // A view of the static array, not a copy: its length is fixed at this call, so later additions
    // are not in it, and BBSchemesReset nulls the entries it shows.
    return {BBQ_Ptrs, static_cast<std::size_t>(iNumBBQEntries)};
}

void BadBlockMgr::BBSchemesReset()
{
    for (QueryFunc& q : BBQ_Ptrs)
        q = nullptr;
    iNumBBQEntries = 0;
    // Clearing the flag makes the next access fill the registry from the table again; schemes
    // added by AddBBScheme are gone until they are added anew.
    g_builtins_registered = false;
}

int BadBlockMgr::GetAllBBSchemes()
{
    EnsureRegistered();
    std::string text;
    text.reserve(2048);
    text = "Registered Bad Blocking schemes are:\n";
    for (int i = 0; i < iNumBBQEntries; ++i) {
        const QueryFunc query = BBQ_Ptrs[i];
        if (!query)
            ExcErrorMsg(32, kLineNullEntry, kBadBlockMgrFile, "assert failed: fpQuery!=NULL");
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        // The && chain stops at the first refused query, and the entry then gets the error line
        // but still counts in the result. The id is padded with a blank, not a zero: 1 prints as
        // "0x 1", 26 as "0x1A".
        if (query(BB_SUPPORT_QUERY_SCHEME_NAME, &name) && query(BB_SUPPORT_QUERY_UNIQUE_ID, &id) &&
            query(BB_SUPPORT_QUERY_FILE_NAME, &file) && query(BB_SUPPORT_QUERY_SCHEME_CTR, &ctr))
            text += strprintf("    %-30s\tID=0x%2X  FileName=%-20s\n", static_cast<const char*>(name),
                              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)),
                              static_cast<const char*>(file));
        else
            text += strprintf("%s\n", ErrMsgQueryBBScheme);
        // Tested only after a whole line was added, so no line is split between two pieces and a
        // piece may run somewhat over the limit.
        if (text.size() >= kListFlushLength) {
            dbgputs(text);
            text.clear();
        }
    }
    if (!text.empty())
        dbgputs(text);
    return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, char* key)
{
    // Both pointers are needed before anything else, since the later errors are all reported
    // through the host taken from params.
    if (!params || !params->prog_api_p)
        ExcErrorMsg(32, kLineNoParams, kBadBlockMgrFile, "assert failed: params!=NULL");
    FlashProgAPI* host = params->prog_api_p;
    // Only a key passed in is cut, a 120-character one to its first 99; a null key selects the
    // default name at full length.
    const std::string key_text = key ? std::string(key).substr(0, kMaxKeyLength) : m_spec_func_BB_type;

    u32 id = 0;
    if (!host->SFValueGet(key_text.c_str(), &id))
        host->ExceptionThrow(553, kLineMissingKey, kBadBlockMgrFile,
                             strprintf("Missing parameter: %s", key_text.c_str()).c_str());

    // The lines below use each result without testing it again, so they count on ExceptionThrow
    // not returning.
    const QueryFunc query = FindById(id);
    if (!query)
        host->ExceptionThrow(553, kLineUnsupported, kBadBlockMgrFile,
                             strprintf("%s ID=0x%2X", ("Unsupported " + key_text).c_str(), id).c_str());

    const char* name = nullptr;
    // Has to succeed before the log line is built, because appending a null name to a std::string
    // is undefined.
    if (!BBSchemeGetName(query, &name))
        host->ExceptionThrow(553, kLineQueryFailed, kBadBlockMgrFile, ErrMsgQueryBBScheme);
    host->EventLogPost((std::string("Bad blocking scheme = ") + name).c_str());

    const SchemeCtr factory = QueryFactory(query);
    if (!factory)
        host->ExceptionThrow(553, kLineConstructFailed, kBadBlockMgrFile, ErrMsgConBBScheme);
    return factory(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, QueryFunc* out)
{
    *out = nullptr;
    *out = FindById(static_cast<u32>(id));
    return *out != nullptr;
}

// Calls query without a null test, so the caller must pass a valid one. A scheme that answers with
// a null name counts as a failure.
bool BadBlockMgr::BBSchemeGetName(QueryFunc query, const char** out)
{
    *out = nullptr;
    void* name = nullptr;
    const bool answered = query(BB_SUPPORT_QUERY_SCHEME_NAME, &name);
    *out = static_cast<const char*>(name);
    return answered && *out != nullptr;
}

// On failure *out keeps its old value, unlike in the two lookups above, which clear it first.
bool BadBlockMgr::BBSchemeContruct(QueryFunc query, BB_SCHEME_PARAMS* params, BadBlockMgr** out)
{
    const SchemeCtr factory = QueryFactory(query);
    if (!factory)
        return false;
    *out = factory(params);
    return true;
}
