// The convention of a scheme's source unit, written once.
//
// A unit that defines a scheme class declares `static BadBlockMgr* Construct(BB_SCHEME_PARAMS*)`
// in the class (and `DeviceNeeds`, bbm/DeviceFit.h, where it takes only some devices) and
// writes, in its .cpp:
//
//     BB_SCHEME_UNIT(BBMgr_None, "None", "..\\BBMgr_None", 0)
//
// which defines the factory `BBMgr_None::Construct` (object in the aligned buffer pool,
// constructor with the 13 fields of the parameter record and mark offset 0) and the unit's
// query function `QueryBBScheme_BBMgr_None`. A registration-only unit gives the factory of
// another unit a further display name and id:
//
//     BB_SCHEME_REGISTER(BBMgr_SkipWithECC, "Skip Bad Blocks with ECC", "..\\BBMgr_SkipWithECC", 299,
//                        &BBMgr_Skip::Construct)
//
// Either way the query function is then declared in bbm/BBSchemeTable.cpp,
// `BB_SCHEME_QUERY_DECL(BBMgr_None);`, and put into the place of its id there,
// `BB_SCHEME_SLOT(0, BBMgr_None)`. A factory that passes another mark offset is written by
// hand with bbm::ConstructScheme and registered with BB_SCHEME_REGISTER_CHECKED, passing
// bbm::DeviceCheckOf<class>().
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/DeviceFit.h"

namespace bbm {

// What a unit tells the registry about its scheme.
struct SchemeUnit {
    const char* BBSchemeName;             // display name
    const char* BBFileName;               // "..\" and the unit's name
    u32 BBUniqueID;                       // the value "Bad block handling type" selects it by
    BadBlockMgr::SchemeCtr fpBBSchemeCtr; // the unit's factory, or the one it registers again
};

// Answers one question of the query function from the unit's record.
bool AnswerSchemeQuery(const SchemeUnit& unit, BadBlockMgr::BB_SUPPORT_QUERY_E selector, void** out);

// The factory of scheme class S: S's 14-argument constructor on pool storage.
template <class S>
BadBlockMgr* ConstructScheme(BadBlockMgr::BB_SCHEME_PARAMS* p, u32 bb_mark_offset = 0)
{
    return new (BadBlockMgr::ALIGNED_BUF_POOL)
        S(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->page_size, p->spare_words, p->prog_api_p,
          p->dev_width_bits, p->die_avail_start, p->die_user_start, p->die_avail_end, p->die_user_end,
          p->whole_avail_size, bb_mark_offset);
}

} // namespace bbm

// The name of a unit's query function.
#define BB_SCHEME_QUERY(unit) QueryBBScheme_##unit
// The name of the function that answers a unit's DeviceCheck (NULL: any device).
#define BB_SCHEME_DEVICE_CHECK(unit) DeviceCheckBBScheme_##unit
// Declares a unit's query function and its DeviceCheck function (for the registry's table).
#define BB_SCHEME_QUERY_DECL(unit)                                                                         \
    bool BB_SCHEME_QUERY(unit)(BadBlockMgr::BB_SUPPORT_QUERY_E, void**);                                   \
    bbm::DeviceCheck BB_SCHEME_DEVICE_CHECK(unit)()

#define BB_SCHEME_REGISTER(unit, name, file, id, factory) BB_SCHEME_REGISTER_CHECKED(unit, name, file, id, factory, nullptr)

// The same, with the DeviceNeeds of the scheme class whose factory it registers.
#define BB_SCHEME_REGISTER_CHECKED(unit, name, file, id, factory, check)                                   \
    namespace {                                                                                            \
    constexpr bbm::SchemeUnit kSchemeUnit{name, file, id, factory};                                        \
    }                                                                                                      \
    BB_SCHEME_QUERY_DECL(unit);                                                                            \
    bbm::DeviceCheck BB_SCHEME_DEVICE_CHECK(unit)() { return check; }                                      \
    bool BB_SCHEME_QUERY(unit)(BadBlockMgr::BB_SUPPORT_QUERY_E selector, void** out)                       \
    {                                                                                                      \
        return bbm::AnswerSchemeQuery(kSchemeUnit, selector, out);                                         \
    }

#define BB_SCHEME_UNIT(cls, name, file, id)                                                                \
    BadBlockMgr* cls::Construct(BadBlockMgr::BB_SCHEME_PARAMS* params)                                     \
    {                                                                                                      \
        return bbm::ConstructScheme<cls>(params);                                                          \
    }                                                                                                      \
    BB_SCHEME_REGISTER_CHECKED(cls, name, file, id, &cls::Construct, bbm::DeviceCheckOf<cls>())
