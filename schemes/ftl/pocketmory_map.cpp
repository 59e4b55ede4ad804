#include "schemes/ftl/pocketmory_map.h"

#include <algorithm>

#include "platform/endian.h"

namespace pocketmory {

namespace {
constexpr u32 kFirstUsed = 10;          // first-block entries that name blocks
constexpr u32 kBitmapBlocks = 8 * 8 * cxt::kBitmapBytes; // 16384: one bit per 8 blocks
} // namespace

u32 BankCount(u32 option1)
{
    return ((option1 & 0xF0000000u) ? 2u : 1u) * ((option1 & 0x0F000000u) ? 2u : 1u);
}

bool PairMode(u32 option1) { return (option1 & 0x000F0000u) != 0; }

Layout MakeLayout(const Partitions& parts, u32 dev_blocks)
{
    Layout l;
    l.parts = parts;
    l.banks = BankCount(parts.option[0]);
    l.bank_blocks = dev_blocks / l.banks;
    l.pair = PairMode(parts.option[0]) ? 2 : 1;
    for (u32 b = 0; b < l.banks; ++b) {
        l.dev_start[b] = b * l.bank_blocks;
        l.img_start[b] = b * (parts.E(7) + 1);
    }
    return l;
}

std::array<u32, kParts> Pads(const Partitions& p)
{
    std::array<u32, kParts> pad{};
    pad[0] = p.S(1);
    for (u32 k = 2; k <= 6; ++k)
        pad[k - 1] = p.S(k) - (p.S(k - 1) + p.L(k - 1));
    pad[6] = p.E(7) - (p.S(7) + p.L(7)) + 1;
    return pad;
}

bool LayoutFits(const Layout& l, u32 dev_blocks, u32 img_blocks)
{
    const Partitions& p = l.parts;
    // 64-bit sums: no setting can wrap a bound around.
    for (u32 k = 2; k <= 6; ++k)
        if (u64{p.S(k - 1)} + p.L(k - 1) > p.S(k))
            return false;
    const u64 end7 = u64{p.E(7)} + 1;
    return u64{p.S(7)} + p.L(7) <= end7 && end7 <= l.bank_blocks && p.S(6) <= p.S(7) &&
           p.S(7) - p.S(6) <= kListEntries && p.S(6) - p.S(5) <= 2 * kSlots && l.bank_blocks <= kBitmapBlocks &&
           img_blocks <= dev_blocks;
}

u32 CxtRecord::bank() const { return load_le32(&m_bytes[cxt::kBank]); }
u32 CxtRecord::ring() const { return load_le32(&m_bytes[cxt::kRing]); }
void CxtRecord::set_ring(u32 v) { store_le32(&m_bytes[cxt::kRing], v); }
u16 CxtRecord::bad_count() const { return load_le16(&m_bytes[cxt::kBadCount]); }
u16 CxtRecord::units() const { return load_le16(&m_bytes[cxt::kUnits]); }
u16 CxtRecord::entry(u32 i) const { return load_le16(&m_bytes[cxt::kList + 2 * std::size_t{i}]); }
void CxtRecord::set16(std::size_t at, u16 v) { store_le16(&m_bytes[at], v); }

bool CxtRecord::group_clear(u32 x) const
{
    return (m_bytes[cxt::kBitmap + (x >> 6)] >> (7 - ((x >> 3) & 7))) & 1;
}

void CxtRecord::mark_group(u32 x)
{
    m_bytes[cxt::kBitmap + (x >> 6)] &= static_cast<u8>(~(0x80u >> ((x >> 3) & 7)));
}

void CxtRecord::Clear(const Layout& layout, u32 bank)
{
    store_le32(&m_bytes[cxt::kBank], bank);
    const u32 first = layout.parts.S(7) / layout.pair;
    for (u32 i = 0; i < kFirstBlocks; ++i)
        set16(cxt::kFirst + 2 * std::size_t{i}, i < kFirstUsed ? static_cast<u16>(first + i) : 0xFFFF);
    set16(cxt::kReserved134, 0);
    store_le32(&m_bytes[cxt::kReserved136], 0xFFFFFFFFu);
    set_ring(3);
    set16(cxt::kBadCount, 0);
    set16(cxt::kReserved146, 0);
    set16(cxt::kReserved148, 0);
    set16(cxt::kUnits, 0);
    std::fill_n(&m_bytes[cxt::kList], 2 * std::size_t{kListEntries}, u8{0});
    std::fill_n(&m_bytes[cxt::kBitmap], cxt::kBitmapBytes, u8{0xFF});
}

namespace {

// One socket's mapping over the steps below; block numbers without a bank are device blocks.
class SocketMapper {
public:
    SocketMapper(std::span<u32> map, const Layout& l, std::span<const bbm::BadBlkTable> list)
        : m_map(map), m_l(l), m_p(l.parts), m_list(list)
    {
    }

    bool Bad(u32 device_block) const { return bbm::listed(m_list, device_block); }
    bool BadIn(u32 bank, u32 x) const { return Bad(m_l.dev_start[bank] + x); }

    void Defaults()
    {
        for (u32 b = 0; b < m_l.banks; ++b)
            for (u32 k = 0; k < m_l.bank_blocks; ++k)
                m_map[m_l.img_start[b] + k] = m_l.dev_start[b] + k;
    }

    // More bad blocks in [S2, E2] than the TOC can spare.
    bool TocShort() const
    {
        const u32 n = Count([&](u32 block) { return block >= m_p.S(2) && block <= m_p.E(2); });
        return n > m_p.E(2) - m_p.S(2) - m_p.L(2) + 1;
    }

    // More bad blocks of partitions 4 and 7 in bank b than good reserved blocks.
    bool ReserveShort(u32 b, CxtRecord record, bool fits) const
    {
        const u32 n = Count([&](u32 block) {
            const u32 x = block - m_l.dev_start[b];
            return (x >= m_p.S(4) && x <= m_p.E(4)) || (x >= m_p.S(7) && x <= m_p.E(7));
        });
        const u32 reserve = std::min(m_p.E(6) - m_p.S(6), m_p.S(7) - m_p.S(6));
        u32 good = 0;
        for (u32 i = 0; i < reserve; ++i)
            good += record.entry(i) != kBadReserved;
        return !fits || n > good;
    }

    // The TOC's first block onto the first good block of [S2, E2) of the bank.
    void PlaceToc(u32 b)
    {
        u32 t = m_p.S(2);
        while (t < m_p.E(2) && BadIn(b, t))
            ++t;
        if (t < m_l.bank_blocks)
            m_map[m_l.img_start[b] + m_p.S(2)] = m_l.dev_start[b] + t;
    }

    // Partition 3 of bank 0 onto good block pairs, never past the bank's image.
    void PlacePairs()
    {
        u32 n = m_p.S(3);
        for (u64 x = m_p.S(3); x <= u64{m_p.S(3)} + m_p.L(3) && x + 1 <= m_p.E(7); x += 2) {
            const u32 d = static_cast<u32>(x);
            if (!Bad(d) && !Bad(d + 1)) {
                m_map[n] = d;
                m_map[n + 1] = d + 1;
                n += 2;
            }
        }
    }

    // Partition k (4 or 7): each bad block onto the reserved block of its list entry, blocks
    // taken in pairs up to S + L + 1 but never past the bank's image.
    void PlaceReplaced(u32 k, std::span<const std::span<u8, kCxtBytes>> records)
    {
        for (u64 x = m_p.S(k); x <= u64{m_p.S(k)} + m_p.L(k); x += 2)
            for (u32 b = 0; b < m_l.banks; ++b)
                for (u64 y = x; y <= x + 1 && y <= m_p.E(7); ++y) {
                    const u32 yb = static_cast<u32>(y);
                    u32 d = m_l.dev_start[b] + yb;
                    if (BadIn(b, yb)) {
                        const CxtRecord record(records[b]);
                        for (u32 i = 0; i < kListEntries; ++i)
                            if (record.entry(i) == yb) {
                                d = m_l.dev_start[b] + m_p.S(6) + i;
                                break;
                            }
                    }
                    m_map[m_l.img_start[b] + yb] = d;
                }
    }

    // The bank's context block onto its first good slot: block S5 + 2k in pair mode, S5 + 2k + 1
    // in single mode, the blocks whose test set slot k's flag.
    void PlaceContext(u32 b, CxtRecord record)
    {
        for (u32 k = 0; k < kSlots; ++k)
            if (record.flag(k) == 0) {
                record.set_ring((k + 3) % kSlots);
                const u32 slot = m_p.S(5) + 2 * k + (m_l.pair == 2 ? 0 : 1);
                m_map[m_l.img_start[b] + m_p.S(5)] = m_l.dev_start[b] + slot;
                return;
            }
    }

    // The first partition of a bank whose data cannot be held: one of its image blocks (those
    // of [S, S + L), and the context block of partition 5) stays on a bad block or on a device
    // block that an image block of the same or an earlier partition took. 0 when none.
    u32 Misplaced(u32 b) const
    {
        std::vector<bool> taken(m_map.size(), false);
        const auto held = [&](u32 x) {
            const u32 d = m_map[m_l.img_start[b] + x];
            if (d >= taken.size() || Bad(d) || taken[d])
                return false;
            taken[d] = true;
            return true;
        };
        const auto all_held = [&](u32 k, u32 length) {
            for (u64 x = m_p.S(k); x < u64{m_p.S(k)} + length; ++x)
                if (x >= m_l.bank_blocks || !held(static_cast<u32>(x)))
                    return false;
            return true;
        };
        for (const u32 k : {1u, 2u, 3u, 4u, 5u, 7u}) {
            // The context block is programmed whatever partition 5's length says.
            const u32 length = k == 5 ? std::max(m_p.L(5), 1u) : m_p.L(k);
            if (!all_held(k, length))
                return k;
        }
        return 0;
    }

private:
    template <class Pred>
    u32 Count(Pred&& pred) const
    {
        return static_cast<u32>(std::count_if(m_list.begin(), m_list.end(),
                                              [&](const bbm::BadBlkTable& e) { return pred(e.dwBadBlock); }));
    }

    std::span<u32> m_map;
    const Layout& m_l;
    const Partitions& m_p;
    std::span<const bbm::BadBlkTable> m_list;
};

} // namespace

std::vector<Shortage> MapSocket(std::span<u32> map, const Layout& layout, std::span<const bbm::BadBlkTable> list,
                                std::span<const std::span<u8, kCxtBytes>> records, std::span<const bool> fits)
{
    SocketMapper m(map, layout, list);
    std::vector<Shortage> out;
    m.Defaults();
    if (m.TocShort())
        out.push_back({Shortage::Toc});
    for (u32 b = 0; b < layout.banks; ++b)
        if (m.ReserveShort(b, CxtRecord(records[b]), fits[b]))
            out.push_back({Shortage::Reserve});
    for (u32 b = 0; b < layout.banks; ++b)
        m.PlaceToc(b);
    m.PlacePairs();
    m.PlaceReplaced(4, records);
    for (u32 b = 0; b < layout.banks; ++b)
        m.PlaceContext(b, CxtRecord(records[b]));
    m.PlaceReplaced(7, records);
    if (!out.empty())
        return out;
    for (u32 b = 0; b < layout.banks; ++b)
        if (const u32 k = m.Misplaced(b)) {
            out.push_back({Shortage::Partition, k});
            break;
        }
    return out;
}

} // namespace pocketmory
