// Whole jobs of the Tolbrixan2 region maps (ids 51 and 65, four language regions) through the
// job runner on four simulated devices of this build's geometry: factory bad blocks inside the
// groups and the first language region, images whose group tables and first language region's
// tables point into the groups and into blocks the map moves; erase, program and verify. Every
// programmed page of every device is compared with a model worked out here: the groups on the
// first runs of good blocks, the regions counted block by block, the management pages written
// entry by entry with the model's parity, and the table copies rewritten word by word.
#include <gtest/gtest.h>

#include "platform/endian.h"
#include "support/JobPages.h"
#include "tests/schemes/bbt/tolbrixan2_model.h"

using namespace testsupport;
using tolbrixan2test::RefParity;

namespace {
constexpr u32 kN = 2048, kA = kJobMain * kJobPages, kW = kJobPage * kJobPages;
using Bad = std::set<u32>;

struct Model {
    u32 id;
    std::vector<u32> sizes;     // groups from block 65
    u32 fixed_end, fixed;       // logical groups end .. fixed go to fixed
    std::vector<std::pair<u32, u32>> skips; // [first, last] skipped from first, held at last
    std::vector<std::pair<u32, u32>> tables; // (table, parity) image blocks
    std::vector<u32> table_group;           // the group each table points into (its block 2)
    u32 langs, lang_base;                   // language regions from lang_base
    u32 image_blocks;                       // the image: its first language region included
};

const Model k51{51,          {2, 2, 2, 2, 2, 2, 2, 3}, 82, 192, {{1, 64}, {193, 448}, {449, 512}, {513, 523}},
                {{79, 80}}, {7}, 3,  kN - 1524, 600};
const Model k65{65,          {1, 2, 2, 2, 2, 2, 2, 2, 4, 4}, 88, 128, {{1, 64}, {129, 384}, {385, 448}, {449, 455}},
                {{80, 81}, {84, 85}}, {8, 9}, 4, kN - 4 * 398, 530};
// Region-relative blocks of a language region's tables and their parity blocks.
const std::pair<u32, u32> kLangTables[] = {{0, 2}, {1, 3}, {68, 69}};

// The k-th good block at or after `first` (k = b - first).
u32 Skip(const Bad& bad, u32 first, u32 b)
{
    u32 d = first;
    for (u32 k = 0;; ++d)
        if (!bad.count(d) && k++ == b - first)
            return d;
}

std::vector<u32> Groups(const Model& m, const Bad& bad)
{
    std::vector<u32> start;
    u32 q = 65;
    for (u32 size : m.sizes) {
        const auto fits = [&](u32 at) {
            for (u32 i = 0; i < size; ++i)
                if (bad.count(at + i))
                    return false;
            return true;
        };
        while (!fits(q))
            ++q;
        start.push_back(q);
        q += size;
    }
    return start;
}

// The first two consecutive good blocks at or after `from`.
u32 Pair(const Bad& bad, u32 from)
{
    while (bad.count(from) || bad.count(from + 1))
        ++from;
    return from;
}

u32 Place(const Model& m, const Bad& bad, u32 b)
{
    if (b >= m.lang_base && b < m.lang_base + 398 * m.langs) {
        const u32 start = m.lang_base + (b - m.lang_base) / 398 * 398, c = b - start;
        const u32 l1 = Pair(bad, start), l2 = Pair(bad, l1 + 2);
        if (c < 4)
            return c < 2 ? l1 + c : l2 + c - 2;
        if (c < 68)
            return std::min(Skip(bad, l2 + 2, l2 + c - 2), start + 67);
        return std::min(Skip(bad, start + 68, b), start + 397);
    }
    if (b == 0)
        return Skip(bad, 0, 0);
    for (const auto& [first, last] : m.skips)
        if (b >= first && b <= last)
            return std::min(Skip(bad, first, b), last);
    if (b >= 65 && b < m.fixed_end) {
        const std::vector<u32> g = Groups(m, bad);
        u32 first = 65;
        for (std::size_t i = 0;; first += m.sizes[i++])
            if (b < first + m.sizes[i])
                return g[i] + b - first;
    }
    return m.fixed;
}

u32 Good(const Bad& bad, u32 b)
{
    while (bad.count(b))
        ++b;
    return b;
}

// The management page: the first table, its parity, the language regions' table, its parity,
// the list.
JobPage Management(const Model& m, const Bad& bad)
{
    JobPage p(kJobPage, 0xFF);
    const std::string sig = "Tolbrixan2";
    std::copy(sig.begin(), sig.end(), p.begin());
    std::vector<u32> first = {Good(bad, 1), 65};
    const std::vector<u32> g = Groups(m, bad);
    if (m.id == 51) {
        for (std::size_t i = 0; i < 7; ++i) {
            first.push_back(g[i]);
            first.push_back(g[i] + 2);
        }
        first.insert(first.end(), {g[7], g[7] + 3, g[7] + 3, 193, Good(bad, 193), 449, Good(bad, 449), 513, kN - 330, kN});
    } else {
        first.push_back(g[0]);
        for (std::size_t i = 1; i < 8; ++i) {
            first.push_back(g[i]);
            first.push_back(g[i] + 2);
        }
        first.insert(first.end(), {g[8], g[8] + 4, g[9], g[9] + 4, g[9] + 4, 129, Good(bad, 129), 385, Good(bad, 385), 449});
    }
    for (std::size_t e = 0; e < first.size(); ++e)
        store_be32(&p[10 + 4 * e], first[e] * kA);
    store_be32(&p[124], RefParity(p.data(), 128));
    const u32 langs = m.id == 51 ? 3 : 4, base = m.id == 51 ? kN - 1524 : kN - 398 * 4;
    for (u32 r = 0; r < langs; ++r) {
        const u32 b = base + 398 * r;
        const u32 l1 = Pair(bad, b), l2 = Pair(bad, l1 + 2), d0 = Good(bad, b + 68);
        const u32 v[6] = {l1, l2, b + 68, d0, Good(bad, d0 + 1), b + 398};
        for (u32 j = 0; j < 6; ++j)
            store_be32(&p[128 + 4 * (6 * r + j)], v[j] * kA);
    }
    store_be32(&p[252], RefParity(p.data() + 128, 128));
    u32 j = 0;
    for (u32 b : bad)
        store_be32(&p[256 + 4 * j++], b * kA);
    return p;
}

// Word o of a table block: into block `into` at offset o mod A; words in spare areas and every
// eighth word empty.
bool Empty(u32 o) { return o % kJobPage >= kJobMain || o % 32 == 28; }

struct Job {
    const Model& m;
    std::array<Bad, 4> bad;
    std::vector<u32> data;
    std::vector<u8> image;

    // `into`: per group table, the blocks its words point into, in turn every 8 words; `lang`:
    // the same for the tables of the first language region.
    Job(const Model& model, std::array<Bad, 4> bad_, std::vector<u32> data_, const std::vector<std::vector<u32>>& into,
        const std::vector<u32>& lang)
        : m(model), bad(std::move(bad_)), data(std::move(data_)), image(*Input().image)
    {
        const auto fill = [&](u32 block, const std::vector<u32>& blocks) {
            for (u32 o = 0; o < kW; o += 4)
                store_be32(&image[std::size_t{block} * kW + o],
                           Empty(o) ? 0xFFFFFFFF : blocks[(o / 32) % blocks.size()] * kA + o % kA);
        };
        for (std::size_t t = 0; t < m.tables.size(); ++t)
            fill(m.tables[t].first, into[t]);
        for (const auto& [table, parity] : kLangTables) {
            fill(m.lang_base + table, lang);
            for (u32 o = 0; o < kW; o += 4)
                if (o % kJobPage < kJobMain) // the spare areas, with the marks, stay 0xFF
                    store_be32(&image[std::size_t{m.lang_base + parity} * kW + o], o * 3);
        }
    }

    nandjob::JobInput Input() const
    {
        nandjob::JobInput input = JobOf(m.id, m.image_blocks, data, bad);
        if (m.id == 65)
            input.settings.set_number("Tolbrixan2 - language cnt", 4);
        return input;
    }

    JobPage ImagePageOf(u32 b, u32 p) const
    {
        const auto at = image.begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * kW + std::size_t{p} * kJobPage);
        return JobPage(at, at + kJobPage);
    }

    JobPages Expected(std::size_t s) const
    {
        JobPages pages = MarkedPages(bad[s]);
        const auto put = [&](u32 b, u32 p, const JobPage& page) {
            if (std::any_of(page.begin(), page.end(), [](u8 v) { return v != 0xFF; }))
                pages[{Place(m, bad[s], b), p}] = page;
        };
        for (u32 b = 0; b < m.image_blocks; ++b) {
            if (b >= m.fixed_end && b < m.fixed)
                continue; // blank: only the fixed block holds data of these
            for (u32 p = 0; p < kJobPages; ++p)
                put(b, p, ImagePageOf(b, p));
        }
        // A table's copy: each word into a block the socket places elsewhere moved to the same
        // offset there, with its parity word.
        const auto rewrite = [&](u32 table, u32 parity, const auto& target) {
            for (u32 p = 0; p < kJobPages; ++p) {
                JobPage words = ImagePageOf(table, p), checks = ImagePageOf(parity, p);
                for (u32 i = 0; i < kJobPage; i += 4) {
                    const u32 o = p * kJobPage + i, w = load_be32(&words[i]);
                    if (Empty(o) || target(w / kA) == w / kA)
                        continue;
                    store_be32(&words[i], target(w / kA) * kA + o % kA);
                    store_be32(&checks[i], RefParity(&words[i], 4));
                }
                put(table, p, words);
                put(parity, p, checks);
            }
        };
        const std::vector<u32> g = Groups(m, bad[s]);
        for (std::size_t t = 0; t < m.tables.size(); ++t) {
            const u32 target = g[m.table_group[t]] + 2;
            rewrite(m.tables[t].first, m.tables[t].second, [target](u32) { return target; });
        }
        for (const auto& [table, parity] : kLangTables)
            rewrite(m.lang_base + table, m.lang_base + parity, [&](u32 c) { return Place(m, bad[s], c); });
        pages[{Place(m, bad[s], 0), 0}] = Management(m, bad[s]);
        pages[{Place(m, bad[s], 65), 0}] = Management(m, bad[s]);
        return pages;
    }

    void Run()
    {
        nandjob::JobInput input = Input();
        input.image = image;
        RunAndCompare(std::move(input), [this](std::size_t s) { return Expected(s); });
    }
};
} // namespace

TEST(Tolbrixan2Job, Scheme51)
{
    EXPECT_EQ(Groups(k51, {80}).back(), 81u);
    // Socket index 1 moves the first language pair to B_0 + 2, socket 3 block 195 to 196.
    Job job(k51, {{{}, {66, 524 + 1}, {5, 80}, {70, 193}}}, {1, 5, 62, 65, 66, 70, 78, 80, 81, 192, 195},
            {{81, 81, 100}}, {100, 195, 524 + 3, 524 + 70});
    job.Run();
}

TEST(Tolbrixan2Job, Scheme65)
{
    EXPECT_EQ(Groups(k65, {86}).back(), 87u);
    Job job(k65, {{{}, {65}, {81, 456 + 70}, {86, 129}}}, {1, 65, 66, 79, 81, 82, 85, 86, 128, 130},
            {{82, 82, 60}, {86, 87}}, {100, 130, 456 + 2, 456 + 71});
    job.Run();
}
