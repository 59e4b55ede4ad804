// Checks shared by the skip-scheme tests: translation tables, errors the host receives, the
// registry's answers for a unit, and an image window of whole pages.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/HostError.h"
#include "support/SchemeBench.h"

namespace skiptest {

// A logical block and the device block it goes to in each socket index.
struct Translation {
    u32 logical;
    std::array<u32, 4> physical;
};

inline void ExpectTranslations(BadBlockMgr& scheme, const std::vector<Translation>& rows, const std::string& what)
{
    for (const Translation& r : rows) {
        u32 physical[4] = {};
        scheme.BlockNumTranslate(r.logical, physical);
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_EQ(physical[s], r.physical[s]) << what << ": logical " << r.logical << ", socket index " << s;
    }
}

// Logical block `logical` lands past the device end in socket index `socket`: a number, not an
// error (the algorithm leaves that socket out of the block, or fails it where the block holds
// data for it).
inline void ExpectPastDevice(BadBlockMgr& scheme, u32 logical, int socket, const std::string& what)
{
    u32 physical[4] = {};
    scheme.BlockNumTranslate(logical, physical);
    EXPECT_GE(physical[socket], scheme.m_dev_blocks) << what << ": logical " << logical;
}

// The error the host received from f, if any.
template <class F>
std::optional<sim::HostError> HostErrorOf(F f)
{
    try {
        f();
    } catch (const sim::HostError& e) {
        return e;
    }
    return std::nullopt;
}

inline void ExpectHostError(const std::optional<sim::HostError>& e, u32 code, const std::string& file,
                            const std::optional<std::string>& message, const std::string& what)
{
    ASSERT_TRUE(e.has_value()) << what;
    EXPECT_EQ(e->code(), code) << what;
    EXPECT_EQ(e->file(), file) << what;
    if (message)
        EXPECT_EQ(e->message(), *message) << what;
    else
        EXPECT_FALSE(e->has_message()) << what;
}

// A fixture of bad blocks per socket, the block counts and where logical blocks go.
struct Placement {
    u32 id;
    testsupport::Geometry g;
    testsupport::BadBlocks bad;
    u32 count; // NumBlocksProgGet and NumBlocksReadGet
    std::vector<Translation> rows;
};

inline void ExpectPlacement(const Placement& c, sim::Settings settings = {})
{
    testsupport::SchemeBench bench(std::move(settings));
    auto scheme = bench.construct(c.id, c.g);
    scheme->Initialize();
    testsupport::SchemeBench::report(*scheme, c.bad);
    const std::string what = "id " + std::to_string(c.id) + " on " + std::to_string(c.g.dev_blocks) + " blocks";
    EXPECT_EQ(scheme->NumBlocksProgGet(), c.count) << what;
    EXPECT_EQ(scheme->NumBlocksReadGet(), c.count) << what;
    ExpectTranslations(*scheme, c.rows, what);
}

// A fixture of bad blocks per socket and what the evaluation after the power-up scan makes of
// it: its answer, the event-log lines and the sockets reported failed.
struct Evaluation {
    u32 id;
    testsupport::Geometry g;
    testsupport::BadBlocks bad;
    bool host_stops; // the host answers 0 to every failure report
    bool result;
    std::vector<std::string> events;
    std::vector<sim::FailRecord> failures;
};

inline void ExpectEvaluation(const Evaluation& c, sim::Settings settings = {})
{
    testsupport::SchemeBench bench(std::move(settings));
    auto scheme = bench.construct(c.id, c.g);
    scheme->Initialize();
    testsupport::SchemeBench::report(*scheme, c.bad);
    bench.host().set_fail_policy(c.host_stops ? sim::FailPolicy::Stop : sim::FailPolicy::GoOnWhileActive);
    bench.host().clear_records();
    EXPECT_EQ(scheme->BadBlocksReadNotify(), c.result) << c.id;
    EXPECT_EQ(bench.host().events(), c.events) << c.id;
    EXPECT_EQ(bench.host().failures(), c.failures) << c.id;
}

// Blocks first, first + 1, ..., count of them.
inline std::vector<u32> Blocks(u32 first, u32 count)
{
    std::vector<u32> blocks(count);
    for (u32 i = 0; i < count; ++i)
        blocks[i] = first + i;
    return blocks;
}

// What a unit tells the registry, and the debug lines of its scheme's destruction.
struct UnitText {
    u32 id;
    std::string name;
    std::string file;
    std::string dtor;
};

// The scheme is built on geometry g and initialised with the settings; its destruction must
// also return every piece of host memory it took.
inline void ExpectUnit(const UnitText& unit, const testsupport::Geometry& g = {}, sim::Settings settings = {})
{
    testsupport::SchemeBench bench(std::move(settings));
    const u32 id = unit.id;
    BadBlockMgr::QueryFunc query = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &query)) << id;
    void* out = nullptr;
    ASSERT_TRUE(query(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME, &out));
    EXPECT_EQ(static_cast<const char*>(out), unit.name) << id;
    ASSERT_TRUE(query(BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME, &out));
    EXPECT_EQ(static_cast<const char*>(out), unit.file) << id;

    auto scheme = bench.construct(id, g);
    scheme->Initialize();
    bench.dbg().clear();
    scheme.reset();
    EXPECT_EQ(bench.dbg().text(), unit.dtor) << id;
    EXPECT_EQ(bench.host().live_allocations(), 0u) << id;
}

// The image from offset 0 for the first `blocks` blocks of a scheme's geometry: byte k of page
// p holds a pattern that is never 0xFF throughout, unless a test changes it.
class ImageWindow {
public:
    ImageWindow(const BadBlockMgr& scheme, u32 blocks)
        : page_bytes_(scheme.m_page_sz_bytes), pages_per_blk_(scheme.m_pages_per_blk),
          bytes_(std::size_t{blocks} * pages_per_blk_ * page_bytes_)
    {
        for (std::size_t i = 0; i < bytes_.size(); ++i)
            bytes_[i] = static_cast<u8>(i % 251);
        info_.beg_data_p = bytes_.data();
        info_.buf_last = bytes_.data() + bytes_.size() - 1;
        info_.num_sectors = blocks;
    }

    ImagePageInfo& info() { return info_; }
    // The bytes of one page of the window.
    u8* page(u32 block, u32 page) { return bytes_.data() + (std::size_t{block} * pages_per_blk_ + page) * page_bytes_; }
    std::size_t page_bytes() const { return page_bytes_; }

private:
    std::size_t page_bytes_;
    std::size_t pages_per_blk_;
    std::vector<u8> bytes_;
    ImagePageInfo info_;
};

// The pages of a block that PageDataGet hands no data for (gang mode, all four pointers NULL);
// a page with data must be handed as the window's own page for every socket.
inline std::vector<u32> PagesWithoutData(BadBlockMgr& scheme, ImageWindow& window, u32 block)
{
    std::vector<u32> pages;
    for (u32 p = 0; p < scheme.m_pages_per_blk; ++p) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        u8* data[4] = {};
        scheme.PageDataGet(block, p, mode, data, window.info());
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        if (!data[0]) {
            for (u8* d : data)
                EXPECT_EQ(d, nullptr) << "block " << block << " page " << p;
            pages.push_back(p);
            continue;
        }
        for (u8* d : data)
            EXPECT_EQ(d, window.page(block, p)) << "block " << block << " page " << p;
    }
    return pages;
}

} // namespace skiptest
