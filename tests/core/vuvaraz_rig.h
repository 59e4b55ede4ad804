// A NAND algorithm object on a simulated programmer, and a scheme whose answers a test scripts
// and whose calls it records.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/SchemeUnit.h"
#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "core/vuvaraz_image.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "sim/Programmer.h"
#include "sim/TestDevice.h"
#include "tests/support/HostErrors.h"

namespace vuvtest {

// What the scripted scheme answers. Reset by every rig.
struct Script {
    int style = BadBlockMgr::BBMARK_DEFAULT;
    // BBMARK_TABLE: the table pages (block, page) and the answers of the analysis, by index.
    std::vector<std::pair<int, int>> table_pages;
    int table_num_pages = -1; // -1: the size of table_pages
    std::vector<int> table_answers;
    // BBMARK_PAGECHECK: pages per block, the page and the expected first words, the answer.
    int mark_pages = 0;
    std::vector<int> mark_page_numbers;
    std::vector<u16> expected;       // expected words from word 0 on; the rest 0xFFFF
    u16 expected_mask = 0xFF00;      // compare mask of every word
    std::function<u16(int n, int block, const u16* words)> analyze;
    bool fills_info = false;         // BB_GetBadBlockInfo writes info_bytes and answers true
    std::map<u32, u8> info_bytes;
    // LayOwnPages; none when not given
    std::function<void(u32 block, u32 page, u32 socket, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)>
        lay_own_pages;
    // Default scan.
    std::vector<u16> descriptor;     // non-empty: HasSpecialBBmark
    // Power-up.
    std::function<void()> before_scan; // runs in ResetVariantBeforeBBScan
    int mark_bad_result = 2;
    std::array<std::vector<u32>, 4> new_bad;
    int new_bad_pages = 0;       // pages to program from page 0 of each new bad block
    std::vector<u8> new_bad_page; // their data, from the page's first byte (0xFF after it)
    bool reject_devices = false;
    int report_answer = 0;
    int pre_prog_blocks = 0;
    std::vector<u32> pre_prog;
    std::vector<std::array<u32, 4>> pre_prog_physical; // per pre-program block; empty: the block itself
    int query_ecc = 0;
    // Pages: per-socket mode hands the image page to the sockets whose bit is set in
    // `page_sockets(block, page)` (all four when not given); gang mode is the base's.
    std::function<void(u32 logical, u32 physical[4])> translate; // the identity when not given
    bool per_socket = false;
    std::function<bool(u32 block, u32 page)> per_socket_pages; // per-socket mode for these pages only
    std::function<u32(u32 block, u32 page)> page_sockets;
    // Per-socket pages fetch their data from the host (ImageBufGet) into the window's buffer
    // start, as schemes must on the mass-storage path, instead of pointing into the window.
    bool fetch_per_socket = false;
    std::function<bool(u32 block, u32 page)> own_gang_page; // a gang page from a buffer of the scheme's own
    std::function<u32(u32 block, u32 page)> own_socket_pages; // per-socket pages: these sockets' from one too
    std::function<bool(u32 block, u32 page)> unwritten_page; // a gang page without data: not written
    std::function<u32(u32 block, u32 page)> page_words;     // bus words of a page (the base's when not given)
    std::function<bool(u32 block, u32 page)> no_read_dest; // Read gets no destination for the page
    int new_image_notices = 0;                              // NewImageDataNotify calls
    // Budgets and policies (-1 / 0: the base's answers).
    int page_budget = -1;
    int block_budget = -1;
    int disturb_blank_check = 0;
    int fill_with_zeros = 0;
    int erase_before_fill = 0;
    int bbm_erase = 0;
    // Refusals at Initialize: an own page with a byte at the mark (block, page), and whether the
    // scheme's pages can be streamed through the Stratoflux engine.
    std::optional<std::pair<u32, u32>> own_mark_page;
    bool streams = true;
};
Script& script();
// Every call the power-up makes to the scheme, in order ("ReportBadBlock(0x5,3)").
std::vector<std::string>& scheme_calls();

class ScriptedScheme : public BBMgr_None {
public:
    using BBMgr_None::BBMgr_None;
    static constexpr u32 kId = 9001;
    static constexpr u32 kNullId = 9002; // a unit whose factory makes nothing

    void ResetVariantBeforeBBScan() override;
    int GetBlocksToMarkBad(int* count, u32** blocks, u8* info, int* reserved) override;
    void NewDevicesNotify() override;
    int ReportBadBlock(u16 mask, u32 block) override;
    int ReportBackBadBlock(u8* info) override;
    void PostBadBlockInfo() override;
    bool BadBlocksReadNotify() override;
    void CleanUpGetBlocksToMarkBad(int* count, u32** blocks) override;
    bool HasSpecialBBmark() override { return !script().descriptor.empty(); }
    u16* GetSpecialBBmark() override { return script().descriptor.empty() ? nullptr : script().descriptor.data(); }
    int BB_QueryStyle() override { return script().style; }
    int BB_TableGetNumPages() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_MarkGetNumPages(int) override { return script().mark_pages; }
    int BB_MarkQueryPage(int n, int block, int& page, u16* expected, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int n, int block, u16* words) override;
    bool BB_GetBadBlockInfo(u8* info) override;
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override
    {
        if (script().lay_own_pages)
            script().lay_own_pages(block, page, socket, device, laid);
    }
    int GetNumBlocksPreProg() override { return script().pre_prog_blocks; }
    u32 GetPreProgBlock(u32 index, u32* physical) override;
    int QueryExpOnChipECCState(int) override { return script().query_ecc; }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override;
    void NewImageDataNotify() override { ++script().new_image_notices; }
    int ErrorBitsAllowedPerPage(int block) override;
    int TotallyErrorBitsAllowedInBlock(int block) override;
    int BBMDisturbBlankCheck() override { return script().disturb_blank_check; }
    int FillBadBlocksWithZeros() override { return script().fill_with_zeros; }
    int EraseBadBlockBeforeFillWithZeros() override { return script().erase_before_fill; }
    int NeedBBMStyleErase() override { return script().bbm_erase; }
    bool StreamedImageSupported() override { return script().streams; }
    bool OwnPageWithMarkByte(u32& block, u32& page) override
    {
        if (!script().own_mark_page)
            return false;
        std::tie(block, page) = *script().own_mark_page;
        return true;
    }

    // Table pages as the scan handed them: per index, the four sockets' words.
    static std::vector<std::array<std::vector<u16>, 4>>& table_reads();
    // The same pages as a table scheme turns them into bytes: BBTable_Flexmemcpy of the words
    // taken as bytes, whole page, bus width.
    static std::vector<std::array<std::vector<u8>, 4>>& table_bytes();

private:
    std::array<std::vector<u32>, 4> lists_;
    std::vector<u8> own_page_;
};

struct RigConfig {
    sim::Settings settings;
    sim::TestDeviceShape shape{16, 64, 2048, 128, 8, 4};
    sim::HardwareSetup hardware;
    std::function<void(sim::TestDevice&)> device; // changes the definition before anything is built
    const NandDieInfo* dies = nullptr;
    bool use8BitMarking = false;
    Script script; // what the scripted scheme answers (tests may change it later through script())
};

// A simulated programmer with fresh devices, the algorithm object in the pool with the host
// registered, and the scripted scheme in the registry. Nothing is initialised yet.
class Rig {
public:
    explicit Rig(RigConfig config = {});
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    VuvAraz& alg() { return *alg_; }
    sim::Programmer& prog() { return *prog_; }
    sim::SimHost& host() { return prog_->host(); }
    sim::SimNand& nand(int socket, u32 die = 0) { return prog_->nand(socket, die); }
    sim::TestDevice& device() { return device_; }
    debug::Capture& dbg() { return dbg_; }
    // Initialize, and the same with chip enable low on every active socket (for bus-level tests).
    void init() { alg_->Initialize(); }
    void init_and_select();
    void trace(bool on);
    // Events of the host's log that contain `text`.
    int count_events(const std::string& text) const;

private:
    debug::Capture dbg_;
    sim::TestDevice device_;
    std::unique_ptr<sim::Programmer> prog_;
    VuvAraz* alg_ = nullptr;
};

// The host's two answers to a failure report, and the result an operation gives after each:
// go on with the other sockets (0), or stop (`stopped`).
struct HostAnswer {
    const char* name;
    u32 fail_policy; // the setting "sim.fail_policy"
    u32 result;
};
inline std::array<HostAnswer, 2> go_on_or_stop(u32 stopped) { return {{{"go on", 0, 0}, {"stop", 1, stopped}}}; }

using testsupport::host_error;

// Initialize and a power-up that completes; the host's records start empty after it.
void power_up(Rig& rig);
// The pages of a block that carry the factory bad-block mark on the rig's device.
std::vector<u32> mark_pages(Rig& rig);

// Checks that each socket's device holds `image` as scheme 0 (block for block) or scheme 1
// (skipping the socket's factory bad blocks `bad`) lays its `logical` blocks, and answers what the
// devices hold.
using DeviceContents = std::array<std::map<u32, std::vector<u8>>, 4>;
DeviceContents expect_laid_out(Rig& rig, const Geometry& g, const std::vector<u8>& image, u32 scheme, u32 logical,
                               const std::array<std::set<u32>, 4>& bad);

// The FPGA of the simulated programmer: its version and revision.
inline void set_fpga(sim::Settings& settings, u32 version, u32 revision)
{
    settings.set_number("sim.fpga_version", version);
    settings.set_number("sim.fpga_revision", revision);
}

// The data cycles of a socket's trace that the device drove (reads), and the commands it took.
std::vector<u16> commands(const sim::SimNand& nand);
std::vector<u16> addresses(const sim::SimNand& nand);
int reads(const sim::SimNand& nand);

} // namespace vuvtest
