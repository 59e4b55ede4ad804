/*
 * Supplies a bad-block scheme whose answers come from a script, and the rig that joins a simulated
 * programmer, a device and the algorithm under test. The script, the call log and the table
 * records are process-wide, because the scheme object has no link to the rig. Constructing a Rig
 * overwrites them, so a test should finish with one rig before it builds the next. After
 * construction, init runs first, then the device operations, and the destructor checks that the
 * algorithm gave back its buffers and host memory.
 */
#include "core/vuvaraz_rig.h"

namespace vuvtest {

Script& script()
{
    static Script s;
    return s;
}

std::vector<std::string>& scheme_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

std::vector<std::array<std::vector<u16>, 4>>& ScriptedScheme::table_reads()
{
    static std::vector<std::array<std::vector<u16>, 4>> reads;
    return reads;
}

std::vector<std::array<std::vector<u8>, 4>>& ScriptedScheme::table_bytes()
{
    static std::vector<std::array<std::vector<u8>, 4>> pages;
    return pages;
}

namespace {
void log(std::string entry) { scheme_calls().push_back(std::move(entry)); }

BadBlockMgr* make_scripted(BadBlockMgr::BB_SCHEME_PARAMS* p) { return bbm::ConstructScheme<ScriptedScheme>(p); }
BadBlockMgr* make_nothing(BadBlockMgr::BB_SCHEME_PARAMS*) { return nullptr; }

bool query_scripted(BadBlockMgr::BB_SUPPORT_QUERY_E selector, void** out)
{
    static const bbm::SchemeUnit unit{"Scripted test scheme", "..\\ScriptedScheme", ScriptedScheme::kId, &make_scripted};
    return bbm::AnswerSchemeQuery(unit, selector, out);
}
bool query_nothing(BadBlockMgr::BB_SUPPORT_QUERY_E selector, void** out)
{
    // This scheme is registered like the other, but its maker returns null, so selecting kNullId
    // exercises a scheme that is listed yet yields no object.
    static const bbm::SchemeUnit unit{"Scheme without an object", "..\\NullScheme", ScriptedScheme::kNullId,
                                      &make_nothing};
    return bbm::AnswerSchemeQuery(unit, selector, out);
}
} // namespace

void ScriptedScheme::ResetVariantBeforeBBScan()
{
    log("ResetVariantBeforeBBScan");
    if (script().before_scan)
        script().before_scan();
}

// The script's lists are copied into members because the caller receives bare pointers to them.
// Those pointers hold until the next call replaces the lists or the scheme object goes.
int ScriptedScheme::GetBlocksToMarkBad(int* count, u32** blocks, u8* page, int* pages)
{
    log("GetBlocksToMarkBad");
    for (int i = 0; i < 4; ++i) {
        lists_[static_cast<std::size_t>(i)] = script().new_bad[static_cast<std::size_t>(i)];
        count[i] = static_cast<int>(lists_[static_cast<std::size_t>(i)].size());
        blocks[i] = lists_[static_cast<std::size_t>(i)].data();
    }
    // The whole scripted page is copied without a length check, so the caller's buffer must be at
    // least that large.
    std::copy(script().new_bad_page.begin(), script().new_bad_page.end(), page);
    *pages = script().new_bad_pages;
    return script().mark_bad_result;
}

// The lists belong to the scheme object, so only the caller's counts and pointers are cleared and
// nothing is freed.
void ScriptedScheme::CleanUpGetBlocksToMarkBad(int* count, u32** blocks)
{
    log("CleanUpGetBlocksToMarkBad");
    for (int i = 0; i < 4; ++i) {
        count[i] = 0;
        blocks[i] = nullptr;
    }
}

void ScriptedScheme::NewDevicesNotify()
{
    log("NewDevicesNotify");
    BBMgr_None::NewDevicesNotify();
}

// The base class still does its own handling of the block, but its answer is dropped in favour of
// the scripted one.
int ScriptedScheme::ReportBadBlock(u16 mask, u32 block)
{
    log(strprintf("ReportBadBlock(0x%X,%u)", mask, block));
    BBMgr_None::ReportBadBlock(mask, block);
    return script().report_answer;
}

int ScriptedScheme::ReportBackBadBlock(u8*)
{
    log("ReportBackBadBlock");
    return 0;
}

void ScriptedScheme::PostBadBlockInfo()
{
    log("PostBadBlockInfo");
    BBMgr_None::PostBadBlockInfo();
}

bool ScriptedScheme::BadBlocksReadNotify()
{
    log("BadBlocksReadNotify");
    return script().reject_devices;
}

// A negative table_num_pages means the number of listed pages. Zero or more overrides it, so a
// script can announce more pages than it lists.
int ScriptedScheme::BB_TableGetNumPages()
{
    return script().table_num_pages >= 0 ? script().table_num_pages : static_cast<int>(script().table_pages.size());
}

int ScriptedScheme::BB_TableQueryPage(int index, int& block, int& page)
{
    const auto& pages = script().table_pages;
    // Indexes wrap round the list: with two pages listed, index 4 gives entry 0 again. At least
    // one page must be listed.
    const auto& p = pages.at(static_cast<std::size_t>(index) % pages.size());
    block = p.first;
    page = p.second;
    return 0;
}

// Each page is recorded twice, as the raw words handed in and as the bytes BBTable_Flexmemcpy
// makes of them, so tests can check both forms.
int ScriptedScheme::BB_TableAnalyzeResult(int index, be16** words)
{
    std::array<std::vector<u16>, 4> copy;
    std::array<std::vector<u8>, 4> bytes;
    for (std::size_t i = 0; i < 4; ++i) {
        copy[i].assign(words[i], words[i] + m_page_words);
        // The 0xEE fill makes bytes that the copy leaves unwritten stand out.
        bytes[i].assign(m_page_sz_bytes, 0xEE);
        BBTable_Flexmemcpy(bytes[i].data(), reinterpret_cast<u8*>(words[i]), 0, 0);
    }
    table_reads().push_back(std::move(copy));
    table_bytes().push_back(std::move(bytes));
    const auto& answers = script().table_answers;
    // Indexes past the scripted answers get 1.
    return static_cast<std::size_t>(index) < answers.size() ? answers[static_cast<std::size_t>(index)] : 1;
}

int ScriptedScheme::BB_MarkQueryPage(int n, int, int& page, u16* expected, u16* mask)
{
    page = script().mark_page_numbers.at(static_cast<std::size_t>(n));
    for (u32 w = 0; w < m_page_words; ++w) {
        // Words past the end of the scripted pattern are expected to read as erased, 0xFFFF. The
        // same mask applies to every word.
        expected[w] = w < script().expected.size() ? script().expected[w] : 0xFFFF;
        mask[w] = script().expected_mask;
    }
    return 0;
}

u16 ScriptedScheme::BB_MarkAnalyzePageResult(int n, int block, u16* words)
{
    log(strprintf("BB_MarkAnalyzePageResult(%d,%d)", n, block));
    return script().analyze ? script().analyze(n, block, words) : 0;
}

bool ScriptedScheme::BB_GetBadBlockInfo(u8* info)
{
    if (!script().fills_info)
        return false;
    for (u32 b = 0; b < m_dev_blocks; ++b)
        info[b] = 0;
    for (const auto& [block, mask] : script().info_bytes)
        info[block] = mask;
    return true;
}

u32 ScriptedScheme::GetPreProgBlock(u32 index, u32* physical)
{
    const u32 b = script().pre_prog.at(index);
    const auto& given = script().pre_prog_physical;
    // Without a scripted entry for this index, all four sockets use the same physical block.
    for (int s = 0; s < 4; ++s)
        physical[s] = index < given.size() ? given[index][static_cast<std::size_t>(s)] : b;
    return b;
}

void ScriptedScheme::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // The base translation runs first, so a script may change only the sockets it cares about.
    BBMgr_None::BlockNumTranslate(logical, physical);
    if (script().translate)
        script().translate(logical, physical);
}

u32 ScriptedScheme::NumWordsProgPerPageGet(u32 block, u32 page)
{
    return script().page_words ? script().page_words(block, page) : BBMgr_None::NumWordsProgPerPageGet(block, page);
}

// The base class fills the pointers first, and the script then changes them. The cases are tried
// in order: an own page shared by all sockets, then a page without data, then per-socket data. The
// first two return early and leave the mode as the base set it.
void ScriptedScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BBMgr_None::PageDataGet(block, page, mode, data, info);
    if (script().own_gang_page && script().own_gang_page(block, page)) {
        own_page_.assign(data[0], data[0] + m_page_sz_bytes);
        for (int s = 0; s < 4; ++s)
            data[s] = own_page_.data();
        return;
    }
    if (script().unwritten_page && script().unwritten_page(block, page)) {
        std::fill_n(data, 4, nullptr);
        return;
    }
    if (!script().per_socket && !(script().per_socket_pages && script().per_socket_pages(block, page)))
        return;
    mode = DATA_MODE_PER_SOCKET;
    // Here the scheme fetches the page itself. Unless the host delivers a full page, the pointers
    // from the base class stay.
    if (script().fetch_per_socket) {
        const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
        if (m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &info, m_page_sz_bytes) == m_page_sz_bytes)
            for (int s = 0; s < 4; ++s)
                data[s] = info.beg_data_p;
    }
    // Bit s of both masks stands for socket index s. With sockets 0xB and own 0x2, index 2 gets
    // null, index 1 gets the copied page, and 0 and 3 keep their pointers.
    const u32 sockets = script().page_sockets ? script().page_sockets(block, page) : 0xF;
    const u32 own = script().own_socket_pages ? script().own_socket_pages(block, page) : 0;
    // The copy must be taken before the loop below, which may set data[0] to null.
    if (own != 0 && data[0])
        own_page_.assign(data[0], data[0] + m_page_sz_bytes);
    for (int s = 0; s < 4; ++s) {
        if (!(sockets & (1u << s)))
            data[s] = nullptr;
        else if (own & (1u << s))
            data[s] = own_page_.data();
    }
}

void ScriptedScheme::PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info)
{
    if (script().no_read_dest && script().no_read_dest(block, page)) {
        dest = nullptr;
        return;
    }
    BBMgr_None::PageDataGetRead(block, page, dest, info);
}

int ScriptedScheme::ErrorBitsAllowedPerPage(int block)
{
    // A budget of 0 is a real one and allows no bit errors; only a negative value falls back to
    // the base class.
    return script().page_budget >= 0 ? script().page_budget : BBMgr_None::ErrorBitsAllowedPerPage(block);
}

int ScriptedScheme::TotallyErrorBitsAllowedInBlock(int block)
{
    return script().block_budget >= 0 ? script().block_budget : BBMgr_None::TotallyErrorBitsAllowedInBlock(block);
}

Rig::Rig(RigConfig config) : device_(config.shape)
{
    // Shared state left by an earlier rig is replaced before any scheme object can be built.
    script() = config.script;
    scheme_calls().clear();
    ScriptedScheme::table_reads().clear();
    ScriptedScheme::table_bytes().clear();
    if (config.device)
        config.device(device_);
    // This default must be set before the settings are moved into the programmer below.
    if (!config.settings.number("Bad block handling type"))
        config.settings.set_number("Bad block handling type", 0);
    // The definition is taken after the config.device hook, so changes made there reach both the
    // programmer and the algorithm.
    DeviceDefinition def = device_.definition();
    def.dies = config.dies;
    prog_ = std::make_unique<sim::Programmer>(std::move(config.settings), def, config.hardware);
    // The registry is emptied first so that the two test schemes are not registered twice.
    BadBlockMgr::BBSchemesReset();
    BadBlockMgr::AddBBScheme(&query_scripted);
    BadBlockMgr::AddBBScheme(&query_nothing);
    alg_ = VuvAraz::CreateObj(def.parms, def.pins, def.sects, def.alg, 0, 0, 0, 0, 0, config.use8BitMarking, def.otp,
                              config.dies);
    if (alg_)
        alg_->ProgApiPtrSet(&prog_->host());
}

Rig::~Rig()
{
    // An exception leaving a destructor would end the whole test program, so it is turned into a
    // test failure.
    try {
        KXAlgorithm::AlgorithmDestruct(alg_);
    } catch (...) {
        ADD_FAILURE() << "the algorithm object's destruction reported an error";
    }
    // The leak checks only mean something once the algorithm object is gone, and they need the
    // host, which lives until the members are destroyed.
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
    EXPECT_EQ(host().live_allocations(), 0u) << "host memory left after the algorithm object went";
    EXPECT_TRUE(host().memory_errors().empty());
    BadBlockMgr::BBSchemesReset();
}

void Rig::init_and_select()
{
    init();
    // Chip enable of the legacy pins: low on every socket in use.
    alg_->m_NandApi_p->PinSet(alg_->m_pinCE, PIN_LOW);
}

void Rig::trace(bool on)
{
    for (int s = 0; s < 4; ++s)
        if (prog_->has_device(s))
            for (u32 d = 0; d < prog_->dies(s); ++d) {
                // Old cycles are dropped on every call, so switching tracing off also discards
                // what was recorded; read the trace before that.
                nand(s, d).clear_trace();
                nand(s, d).set_trace(on);
            }
}

// Any event containing the text counts, once however often the text occurs in it, so a short
// fragment can match several different messages.
int Rig::count_events(const std::string& text) const
{
    int n = 0;
    for (const auto& e : prog_->host().events())
        if (e.find(text) != std::string::npos)
            ++n;
    return n;
}

void power_up(Rig& rig)
{
    rig.init();
    // A failed ASSERT leaves only this helper: the calling test goes on, with the records not
    // cleared.
    ASSERT_EQ(rig.alg().PowerUp(), 0u);
    rig.host().clear_records();
}

std::vector<u32> mark_pages(Rig& rig) { return sim::bad_block_mark_pages(rig.device().definition()); }

DeviceContents expect_laid_out(Rig& rig, const Geometry& g, const std::vector<u8>& image, u32 scheme, u32 logical,
                               const std::array<std::set<u32>, 4>& bad)
{
    DeviceContents contents;
    for (std::size_t s = 0; s < 4; ++s) {
        // Scheme 0 keeps every logical block at its own number; any other scheme number is taken
        // to skip bad blocks, separately for each socket.
        const std::vector<u32> places =
            scheme == 0 ? identity_places(logical) : skip_places(logical, g.blocks, bad[s]);
        EXPECT_EQ(compare_device(rig.nand(static_cast<int>(s)), g, image, places, 0, logical, bad[s], mark_pages(rig)),
                  "")
            << "socket " << s;
        contents[s] = rig.nand(static_cast<int>(s)).programmed();
    }
    return contents;
}

namespace {
// Values keep their bus order. Tracing must have been switched on beforehand, or there is nothing
// to collect.
std::vector<u16> of_kind(const sim::SimNand& nand, sim::BusCycle::Kind kind)
{
    std::vector<u16> out;
    for (const auto& c : nand.trace())
        if (c.kind == kind)
            out.push_back(c.value);
    return out;
}
} // namespace

std::vector<u16> commands(const sim::SimNand& nand) { return of_kind(nand, sim::BusCycle::Command); }
std::vector<u16> addresses(const sim::SimNand& nand) { return of_kind(nand, sim::BusCycle::Address); }
// This counts data-out bus cycles, not page reads: one page read adds one for each word clocked
// out.
int reads(const sim::SimNand& nand) { return static_cast<int>(of_kind(nand, sim::BusCycle::DataOut).size()); }

} // namespace vuvtest
