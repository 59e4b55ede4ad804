// The slot-partition core: the job describes partitions in numbered slots, each a range of
// device blocks [Start, End] whose first Length blocks carry image data, at the image's blocks
// Start .. Start + Length - 1. In every socket the logical blocks of a partition take the
// partition's good blocks in ascending order; blocks that carry no partition data are taken out
// of program list 1; a socket whose partition lists more bad blocks than the partition has
// spare blocks is reported failed. The schemes of this family differ in data (slot count, key
// texts, the End check, the mark descriptor, accepted page sizes, texts), kept in one
// SlotVariant record per scheme, and in a few hooks of SlotPartitionScheme.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "core/HostBuffer.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace partition {

inline constexpr u32 kUnusedSlot = 0xFFFFFFFF; // a Start that marks the slot as not in use
inline constexpr u32 kNoBlock = 0xFFFFFFFF;    // a map entry without a device block

// How the End of a slot is checked against the device at Initialize (0xFFFFFFFF always passes).
enum class EndCheck {
    PastDevice,     // End > device blocks is refused; End = device blocks is caught at power-up
    AtOrPastDevice, // End >= device blocks is refused
};

// How many entries the special bad-block-mark descriptor has; None: the scheme has none.
enum class DescriptorLength {
    None,
    SpareBytes, // one per spare-area byte
    MainArea,   // 16, 64 or 224 for a main area of 512, 2048 or 4096 bytes
    Entries64,  // 64 whatever the page; codes from the mark settings as for the others
    Fixed,      // a fixed list of the bus width (SlotVariant::fixed), no mark settings
};

// A fixed mark list for one bus width: the mark code in the `marks` entries, the end code in
// entry `entries` - 1, taken in host memory of `allocated` entries.
struct FixedMarkList {
    u32 entries;
    u32 allocated;
    std::span<const u32> marks;
};
// The fixed lists of a scheme for the 8-bit and the 16-bit bus.
struct FixedMarks {
    FixedMarkList bus8;
    FixedMarkList bus16;
};

// Main-area sizes (bytes) a scheme accepts.
inline constexpr u32 kMainSizesTo8192[] = {512, 2048, 4096, 8192};
inline constexpr u32 kMainSizesTo4096[] = {512, 2048, 4096};

// The keys of the 16-slot schemes.
inline constexpr const char* kQmpStartKey = "QMP Partition %u Start";
inline constexpr const char* kQmpEndKey = "QMP Partition %u End";
inline constexpr const char* kQmpLengthKey = "QMP Partition %u Length";

// Texts of the core in the usual spelling; some schemes spell them with TAB characters.
inline constexpr const char* kShortageSkt = "Not enough blocks in partition %d on SKT %d \n";
// A socket whose bad block leaves an image block that holds data without a device block: the
// image block, its partition (from 0), the bad block, the host socket number.
inline constexpr const char* kDroppedDataSkt =
    "Image block %d of partition %d holds data, and bad block %d leaves it no device block on SKT %d \n";
inline constexpr const char* kNoMemory = "Malloc is not successful.";
inline constexpr const char* kNoMemoryTab = "Malloc\tis not successful.";

// Source lines of the core's errors that a unit reports as its own (the core's lines
// otherwise): a missing Start, End, Length and attribute key, an End past the device, a bus
// that is neither 8 nor 16 bits wide, and the walk's two assertions.
struct SlotLines {
    u16 start_key;
    u16 end_key;
    u16 length_key;
    u16 attribute_key;
    u16 end_past_device;
    u16 width;
    u16 assert_end;
    u16 assert_start;
};

// What one scheme of the family is.
struct SlotVariant {
    const char* file;                        // the unit's source file name, named in its errors
    u32 slots = 16;                          // 16 or 256
    const char* start_key = kQmpStartKey;    // key forms with the slot's number (from 1) in place of %u
    const char* end_key = kQmpEndKey;
    const char* length_key = kQmpLengthKey;
    EndCheck end_check = EndCheck::PastDevice;
    DescriptorLength descriptor = DescriptorLength::None;
    std::span<const u32> main_sizes = {}; // accepted main-area sizes; empty: no page-size check
    const char* shortage = kShortageSkt;  // "%d" slot index (from 0), "%d" host socket number
    const char* no_memory = kNoMemory;    // a map the host has no memory for
    const FixedMarks* fixed = nullptr; // the lists of DescriptorLength::Fixed
    bool commits = true;               // the walk commits program list 1 after each slot
    // The walk's trace lines on the debug channel, and map entries left without a device block
    // where a partition has no good block left within its End (none lent from behind it).
    bool traced_bounded = false;
    // A fourth key per slot, read after its Length (nullptr: none).
    const char* attribute_key = nullptr;
    // Per socket a counter table in host memory, taken after the socket's map (as many words as
    // the device has blocks, never fewer than the slots); else the counts live in the object.
    bool host_counters = false;
    // The used slots must come first, their data ascending without overlap and ending within
    // the device (a scheme that selects its data blocks itself needs no such layout).
    bool layout_checked = true;
    // The file the walk's two assertions name (nullptr: `file`).
    const char* assert_file = nullptr;
    // The unit's own lines of the core's errors (nullptr: the core's).
    const SlotLines* lines = nullptr;
    // The error text of an End past the device.
    const char* end_past_device = "Partition End Address exceeds device size.";
};

// Block attributes of the schemes that give each partition one: IGNORE keeps a block on its
// own number in every socket, SKIP lays it on the partition's next good block.
inline constexpr u32 kAttrIgnore = 1;
inline constexpr u32 kAttrSkip = 2;

// The partition table that the two pure steps below read: entry k of each span is slot k.
struct SlotTable {
    std::span<const u32> start; // kUnusedSlot: the slot is not in use
    std::span<const u32> end;   // inclusive
    std::span<const u32> length;
    std::span<const u32> size; // End - Start + 1, 32-bit
};

// Takes the blocks without partition data out of program list 1, one pass per slot from the
// last slot down, each pass from its highest block down and closed by one commit: below a used
// slot the blocks from the previous slot's data end (or block 0) up to its Start; behind the
// last used slot its tail, in the pass of the first unused slot after it or, when the last
// slot is in use, in that slot's pass before the blocks below it. A pass takes out only blocks
// inside the device and none when its range is empty. gap[k] gets the number of blocks slot
// k's pass took out, the tail of a used last slot not counted. Without `commit` no pass is
// committed; `traced` writes the passes' trace lines to the debug channel. A block that `keep`
// answers true for stays in the list and is not counted (a layout whose slots need not ascend
// keeps every slot's data so).
void TrimProgramList(FlashProgAPI& host, u32 dev_blocks, const SlotTable& slots, std::span<u32> gap,
                     bool commit = true, bool traced = false, const std::function<bool(u32)>& keep = {});

// Source line of the walk's End assertion where a family names no other.
inline constexpr u16 kAssertEndLine = 402;

// How a family lays the used slots onto a socket's good blocks.
struct MapRules {
    // Blocks outside the used slots keep their own number (else kNoBlock).
    bool identity = false;
    // Slots of a lower index are laid block for block, bad blocks included.
    u32 one_to_one_below = 0;
    // Slots of a lower index fall short only when no good block is left.
    u32 any_good_below = 0;
    const char* any_good_shortage = nullptr; // their shortage line ("%d" slot index, "%d" host socket)
    const char* shortage;                    // the other slots' shortage line
    // The last used slot, when at or above any_good_below, is not tested.
    bool last_exempt = false;
    // A walked block at or past the device end becomes kNoBlock.
    bool none_past_device = false;
    // A walked block past the slot's End becomes kNoBlock, with a debug line when it is at or
    // above exempt_from.
    bool bounded = false;
    u32 exempt_from = kNoBlock; // slots from this Start on are not tested for a shortage
    // Per logical block its attribute (empty: every block skips): a SKIP block takes the next
    // good block at the walk's cursor, any other keeps its own number and does not move the
    // blocks behind it, an IGNORE block getting none in a socket where its cursor block is bad.
    std::span<const u32> block_attr = {};
    // Slot 0 falls short also with more than one bad block: this line ("%d" slot index, "%d"
    // host socket, "%d" count) after its any-good test (nullptr: no such test).
    const char* first_slot_excess = nullptr;
    // Source line of the End assertion.
    u16 assert_end_line = kAssertEndLine;
    // Source line of the Start assertion (0: the core's).
    u16 assert_start_line = 0;
    u32 shortage_address = 0; // the address argument of a shortage's failure report
};

// One list entry that the walk of a slot stepped over: the slot, the entry's position in the
// list (from 1), the logical block and where the walk stands after the step.
struct WalkStep {
    u32 slot;
    u32 position;
    u32 logical;
    u32 physical;
    u32 end; // the slot's End
    bool operator==(const WalkStep&) const = default;
};
using WalkTrace = std::function<void(const WalkStep&)>;

// Socket s's map and bad-block counts over the first `slots` slots from its ascending bad-block
// list: per used slot the count of its bad blocks, the shortage line and report, the two
// assertions (in `file`), then the walk from its Start (a skipping slot's logical block
// Start + j on the j-th good block from Start on, which may lie behind End). The map holds a
// word per device block. `slot_mapped` is told of each used slot once its walk is done, before
// the next slot is counted.
void MapSlots(FlashProgAPI& host, const char* file, const MapRules& rules, const SlotTable& table, u32 slots, int s,
              std::span<const bbm::BadBlkTable> list, std::span<u32> map, std::span<u32> bad_cnt,
              const WalkTrace& trace = {}, const std::function<void(u32)>& slot_mapped = {});

// The slots, their per-socket maps and the mark descriptor, with the steps of Initialize and
// of the bad-block evaluation that work on them.
class SlotPartitions {
public:
    SlotPartitions(const SlotVariant& variant, FlashProgAPI* host);
    ~SlotPartitions();
    SlotPartitions(const SlotPartitions&) = delete;
    SlotPartitions& operator=(const SlotPartitions&) = delete;

    const SlotVariant& variant() const { return m_variant; }
    bool IsPartitionUsed(u32 k) const { return k < m_variant.slots && m_PartStart[k] != kUnusedSlot; }
    // The first logical block behind slot k's data.
    u32 DataEnd(u32 k) const { return m_PartStart[k] + m_PartLength[k]; }

    // Start, End and Length (and the attribute) of every slot in slot order, each slot's End
    // checked as soon as it is read and `slot_read` told of it; then at least one slot in use;
    // then the layout, where the variant checks it: the used slots come first, each starting
    // within the device and not above its End, their data ascends without overlap and ends
    // within the device, each used slot's data within its [Start, End], no two used slots'
    // ranges sharing a block.
    // A scheme that selects its data blocks itself (the variant checks no layout) asks for the
    // End check on its own, after its own checks.
    void ReadSlots(BadBlockMgr& scheme, const std::function<void(u32)>& slot_read = {});
    // Error 553 for the first slot in use whose End lies at or past the device: every socket's
    // walk would stop there.
    void CheckEndsOnDevice(FlashProgAPI* host, u32 dev_blocks) const;
    // Takes the blocks without partition data out of program list 1, from the last slot down,
    // one commit per slot.
    void Deselect(FlashProgAPI& host, u32 dev_blocks);
    // Program list 1 made by the scheme itself: every device block out, the blocks of `always`
    // in, then each used slot's data blocks Start .. Start + Length - 1 in, after checking that
    // Start and Start + Length (32-bit, taken as signed) lie within 0 .. dev_blocks (error 553
    // from `start_line` or `length_line` otherwise); then, before the commit, each used slot's
    // data within its [Start, End] (`length_line`) and no two used slots' ranges sharing a block;
    // one commit at the end when `commit`.
    void SelectDataBlocks(FlashProgAPI& host, u32 dev_blocks, u16 start_line, u16 length_line,
                          std::span<const u32> always = {}, bool commit = true) const;
    // Socket by socket: a map where it has none yet, then the counter table where the variant
    // keeps one in host memory, then what `socket_memory` takes for the socket.
    void AllocateMaps(FlashProgAPI& host, u32 dev_blocks, const std::function<void(int)>& socket_memory = {});
    // The main-area size check and the descriptor, built only while there is none.
    void CheckPageSize(const BadBlockMgr& scheme) const;
    void BuildDescriptor(BadBlockMgr& scheme);

    // Socket s's map from its bad-block list: the shortage report of each used slot, the two
    // assertions, and each slot's blocks on the good blocks from its Start on.
    // A slot whose Start is at or above `exempt_from` is not reported short; `block_attr` as in
    // MapRules.
    void MapSocket(FlashProgAPI& host, int s, std::span<const bbm::BadBlkTable> list, u32 exempt_from = kNoBlock,
                   std::span<const u32> block_attr = {});
    void Translate(u32 logical, u32 physical[4]) const;

    bool HasDescriptor() const { return m_variant.descriptor != DescriptorLength::None; }
    u16* Descriptor() const { return m_BBMarkDesc_p.get(); }
    const HostBuffer<u32>& Map(int s) const { return m_dwBlockMap[static_cast<std::size_t>(s)]; }
    // Socket s's bad-block count of each slot (the first `slots` entries).
    std::span<const u32> BadCounts(int s) const;

    std::vector<u32> m_PartStart;
    std::vector<u32> m_PartEnd;
    std::vector<u32> m_PartLength;
    std::vector<u32> m_PartSize; // End - Start + 1, 32-bit
    std::vector<u32> m_PartAttr; // the attribute key's value; 0xFFFFFFFF without one
    std::array<std::vector<u32>, 4> m_PartBadCnt;
    std::vector<u32> m_dwPad; // blocks the walk took out of list 1 on each slot's account

private:
    [[noreturn]] void Refuse(FlashProgAPI* host, u16 line, const char* message) const;
    // The same, with `cause` in the event log first: the line that names what `message` does not.
    [[noreturn]] void Refuse(FlashProgAPI* host, u16 line, const char* message, const std::string& cause) const;
    void CheckLayout(FlashProgAPI* host, u32 dev_blocks) const;
    // Every used slot's Start not above its End and its data within its [Start, End] (else
    // "Partition Length is invalid value." from `length_line`), and no two used slots sharing a
    // block.
    void CheckRanges(FlashProgAPI* host, u16 length_line) const;
    u32 DescriptorEntries(const BadBlockMgr& scheme) const;
    void BuildFixedDescriptor(BadBlockMgr& scheme);
    SlotTable Table() const { return {m_PartStart, m_PartEnd, m_PartLength, m_PartSize}; }

    const SlotVariant& m_variant;
    skip::MarkDescriptor m_BBMarkDesc_p;
    std::array<HostBuffer<u32>, 4> m_dwBlockMap;
    std::array<HostBuffer<u32>, 4> m_HostBadCnt; // the counters of a variant with host_counters
};

// A mark descriptor of `n` entries (the end code last) from the three mark settings ("Special
// BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"): the mark code on word 0,
// on word 5 of small pages and on the configured word; errors in `file` for a bus that is
// neither 8 nor 16 bits wide (from `width_line`, 0: the core's) and for an offset at or past the
// end code. False, with no list and
// no setting read, when the host has no memory for it.
bool BuildSettingsDescriptor(BadBlockMgr& scheme, skip::MarkDescriptor& list, u32 n, const char* file,
                             u16 width_line = 0);

// The refusal of a partition in use whose End lies at or past the device's block count
// (0xFFFFFFFF included): its blocks Start .. End have no device blocks to be laid on in any
// socket. `number` is the partition's number as its keys count it, `end` its End as the job
// gives it.
std::string EndPastDeviceText(u32 number, const std::string& end);
// The line a core posts beside a refusal text that does not name the partition whose End lies
// past the device: EndPastDeviceText's.
void PostEndPastDevice(FlashProgAPI& host, u32 number, const std::string& end);

// The refusal of partitions in use that do not ascend: partition `number` starts at `start`,
// below the Start `previous_start` of partition `previous` before it (numbers as the keys count
// them, Starts as the job gives them).
std::string DescendingText(u32 number, const std::string& start, u32 previous, const std::string& previous_start);

// Lines that name the partition, the setting, its value and its bound beside the refusals
// "Partition overlap.", "Partition Start address exceeds end address." and "Partition Length is
// invalid value.", which name none (numbers as the keys count them).
// Partitions `number` and `other` share device blocks first .. last.
std::string OverlapText(u32 number, u32 other, u32 first, u32 last);

// Two partitions among those `used` answers true for (by index, `index` the later one) whose
// blocks [start, end] share blocks `first` .. `last`.
struct SharedBlocks {
    u32 index, other, first, last;
};
// The first such pair, in index order; none when every two lie apart, in whatever order.
std::optional<SharedBlocks> FindSharedBlocks(std::span<const u32> start, std::span<const u32> end,
                                             const std::function<bool(u32)>& used);
// Partition `number` starts within the blocks first .. last of partition `other`.
std::string StartInsideText(u32 number, u32 start, u32 other, u32 first, u32 last);
std::string StartAboveEndText(u32 number, u32 start, u32 end);
// Partition `number` starts at or below the End of partition `previous` before it.
std::string StartNotPastPreviousEndText(u32 number, u32 start, u32 previous, u32 previous_end);
// A Length beyond the `room` blocks from Start to End.
std::string LengthPastEndText(u32 number, u32 start, u32 end, u32 length, u64 room);
// A Length whose data from Start on would end past the device's `dev_blocks` blocks.
std::string LengthPastDeviceText(u32 number, u32 start, u32 length, u32 dev_blocks);

// Host memory of a scheme's own that the host must supply: error 553 with `text` when it
// cannot.
void RequireMemory(bool obtained, FlashProgAPI& host, const char* file, const char* text);

// A page a scheme hands out must lie in a block below NumBlocksProgGet and in the block's
// pages: else error 40 without a message, from `line` of `file`.
void RequirePageInRange(BadBlockMgr& scheme, u32 block, u32 page, u16 line, const char* file);

// A scheme of the family on base class Base (BBMgr_Qualcomm for most). It writes no debug line
// of its own; the scheme class's destructor writes the scheme's.
template <class Base>
class SlotPartitionScheme : public Base {
public:
    using Base::BlockNumTranslate;

    void Initialize() override
    {
        Base::Initialize();
        InitializeSlots();
    }
    void BlockNumTranslate(u32 logical, u32 physical[4]) override { m_slots.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return this->m_dev_blocks; }
    bool BadBlocksReadNotify() override
    {
        const bool stop = Base::BadBlocksReadNotify();
        if (!stop)
            MapBlocks();
        return stop;
    }
    bool HasSpecialBBmark() override { return m_slots.HasDescriptor() || Base::HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override
    {
        return m_slots.HasDescriptor() ? m_slots.Descriptor() : Base::GetSpecialBBmark();
    }

    bool IsPartitionUsed(u32 k) const { return m_slots.IsPartitionUsed(k); }
    const SlotPartitions& slots() const { return m_slots; }

protected:
    template <class... Args>
    explicit SlotPartitionScheme(const SlotVariant& variant, Args... args) : Base(args...), m_slots(variant, this->m_prog_api_p)
    {
    }

    // Initialize after the base's: slots, list 1, maps, page size, descriptor.
    void InitializeSlots()
    {
        FlashProgAPI& host = *this->m_prog_api_p;
        m_slots.ReadSlots(*this, [this](u32 k) { SlotRead(k); });
        SlotsRead();
        m_slots.Deselect(host, this->m_dev_blocks);
        m_slots.AllocateMaps(host, this->m_dev_blocks, [this](int s) { SocketMemory(s); });
        m_slots.CheckPageSize(*this);
        m_slots.BuildDescriptor(*this);
    }

    // All four maps, socket by socket; a socket whose maps are built gets SocketMapped.
    void MapBlocks()
    {
        for (int s = 0; s < 4; ++s) {
            m_slots.MapSocket(*this->m_prog_api_p, s, WalkList(s), ShortageExemptFrom(), BlockAttributes());
            SocketMapped(s);
        }
    }
    // After socket s's maps are built, before the next socket's.
    virtual void SocketMapped(int) {}
    // After slot k is read and its End checked, before the next slot is read.
    virtual void SlotRead(u32) {}
    // After the slots are read, before program list 1 is prepared.
    virtual void SlotsRead() {}
    // After socket s's map (and counter table) is taken at Initialize.
    virtual void SocketMemory(int) {}
    // The ascending bad-block list the walk of socket s lays the slots around.
    virtual std::span<const bbm::BadBlkTable> WalkList(int s) const { return this->BadBlockList(s); }
    // Per logical block its attribute for the walk (MapRules::block_attr); empty: all skip.
    virtual std::span<const u32> BlockAttributes() const { return {}; }
    // Slots from this Start on are not reported short of good blocks.
    virtual u32 ShortageExemptFrom() const { return kNoBlock; }

    SlotPartitions m_slots;
};

} // namespace partition
