// The simulated host programming system: it implements the host interface the module calls,
// from job settings and an image, and records everything the module tells it so that tests and
// the job runner can judge a job.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FlashProgAPI.h"
#include "sim/HostError.h"
#include "sim/ImageStream.h"
#include "sim/Settings.h"

namespace sim {

// How the host answers SocketFailReport.
enum class FailPolicy {
    GoOnWhileActive, // fail the sockets; go on while at least one socket is still active
    Stop,            // stop the operation at the first failure
};

// A call on a block list: SectorSelectSet, or SectorSelectCommit (list -1, block 0).
struct ListCall {
    int list;
    u32 block;
    bool selected;
    bool operator==(const ListCall&) const = default;
};
inline constexpr ListCall kCommit{-1, 0, false};

struct FailRecord {
    AlgorithmTypes::DEV_OP_E op;
    u8 mask;
    u32 address;
    u32 data;
    bool operator==(const FailRecord&) const = default;
};

class SimHost : public FlashProgAPI {
public:
    // Settings of the simulated programmer itself (prefix "sim."):
    //   sim.populated    socket-index mask of populated sockets (default 0xF)
    //   sim.fail_policy  0 go on while a socket is active (default), 1 stop
    //   sim.work_space   bytes of the host's work space (default 24 MiB)
    //   sim.host_option_8  answer of HostOptionGet(8) (default 0)
    //   sim.abort_after  SysEvtChk answers nonzero from call N+1 on (default: never)
    // Once the host has answered a socket failure with stop, SysEvtChk answers nonzero until the
    // device run ends (PowerUpDoneSet(0)): the host has decided to stop, and says so when asked.
    //   sim.alloc_fail_at  the Nth MemAlloc (1-based) answers null (default: never)
    //   sim.pin_se_valid PinValidGet answer for the SE pin (default 1)
    //   sim.job_type     JobTypeGet answer (default 1)
    //   sim.operation    CurrentOperationGet word 0 (default 3)
    //   sim.image_size_text  text JobInfoGet(18) answers in place of the image's size
    explicit SimHost(Settings settings = {});
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // --- host interface ---
    void VccSet(u16 centivolts, int last) override;
    void VppSet(u16 centivolts, int last) override;
    void VihSet(u16 centivolts, int last) override;
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    int SysEvtChk() override;
    void PinModeSet(PIN_NAME_E pin, int mode, int idle_level) override;
    void DelayUs(u32 us) override;
    void DelayMs(u32 ms) override;
    hw::addr_t SktBaseAddrGet() override;
    hw::addr_t GangSktBaseAddrGet() override;
    hw::addr_t ComparePortGet() override;
    hw::addr_t CompareMaskPortGet() override;
    hw::addr_t SingleSktBaseAddrGet() override;
    const char* JobInfoGet(int id) override;
    int HostOptionGet(int option) override;
    void NandPinsSet(int count, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle) override;
    int SocketFailReport(AlgorithmTypes::DEV_OP_E op, u8 socket_mask, u32 address, u32 data) override;
    int SectorSelectGet(int list, u32 sector) override;
    void SectorSelectSet(int list, u32 sector, bool selected) override;
    void BusTimingSet(int timing) override;
    void* MemAlloc(u32 bytes) override;
    void MemFree(void* p) override;
    int SFValueGet(const char* key, u32* value) override;
    int SFDataGet(const char* key, void** data) override;
    void EventLogPost(const char* text) override;
    int PinValidGet(PIN_NAME_E pin) override;
    [[noreturn]] void ExceptionThrow(u32 code, u16 line, const char* file, const char* message) override;
    void SocketStateSet(int state, int socket_number) override;
    const int* CurrentOperationGet() override;
    int SocketStateGet(u16 socket_number) override;
    u32 WorkSpaceGet(void** start) override;
    u32 ImageBufGet(u32 image_offset, ImagePageInfo* info, u32 length) override;
    void ReadPhaseSet(int phase) override;
    hw::addr_t HwRegAddrGet(int selector) override;
    void BBScanDoneSet(int done) override;
    void PowerUpDoneSet(int done) override;
    void SectorSelectCommit() override;
    int JobTypeGet() override;
    int MassStorageCtrl(int op, u64* state, u64* position, u64* extra) override;

    // --- the job's side ---
    Settings& settings() { return settings_; }
    void set_image(std::vector<u8> image);
    // An image another owner holds and keeps unchanged: several jobs can run on it, none copies it.
    void set_image(std::shared_ptr<const std::vector<u8>> image);
    void load_image(const std::string& path); // throws SettingsError when unreadable
    const std::vector<u8>& image() const { return *image_; }
    // The image address space ImageBufGet serves: the image's bytes, then blank ones (0xFF) up
    // to `bytes`. Without it, or below the image's size, the image's own bytes only.
    void set_image_space(u64 bytes) { image_space_ = bytes; }
    u64 image_space() const { return std::max<u64>(image_space_, image_->size()); }
    // The mass-storage stream of the image (MassStorageCtrl); the FPGA's engine reads it.
    ImageStream& stream() { return stream_; }
    void set_operation(int op) { operation_ = op; }
    void set_fail_policy(FailPolicy p) { policy_ = p; }
    // Asked at each SysEvtChk: true answers nonzero, as an abort on the programmer does.
    void set_abort_request(std::function<bool()> request) { abort_request_ = std::move(request); }
    // Default selection of both block lists; individual blocks can be changed after it.
    void select_all(bool selected) { select_default_ = selected; select_.clear(); }

    // --- what the module told the host ---
    const std::string& event_log() const { return event_log_; }
    const std::vector<std::string>& events() const { return events_; }
    const std::vector<FailRecord>& failures() const { return failures_; }
    // Supplies, pins, delays, phases, bus timing and done flags, in call order ("VccSet(330,1)").
    const std::vector<std::string>& calls() const { return calls_; }
    int commits() const { return commits_; }
    // SectorSelectSet and SectorSelectCommit calls, in call order.
    const std::vector<ListCall>& list_calls() const { return list_calls_; }
    // SectorSelectGet calls so far: how many blocks of the lists something looked at.
    u64 select_queries() const { return select_queries_; }
    // The keys of SFValueGet and SFDataGet, in call order, whether the job has them or not.
    const std::vector<std::string>& keys_asked() const { return keys_asked_; }
    // The level last set for a pin with PinLevelSet; none before the first.
    std::optional<u32> pin_level(u32 pin) const;
    // Host state of socket index 0..3 (SKT_STATE_ACTIVE or SKT_STATE_DISABLED).
    int socket_state(int index) const { return socket_state_[static_cast<std::size_t>(index)]; }
    // The host answered a socket failure with stop in this device run.
    bool stop_pending() const { return stop_pending_; }
    // The operator takes the stopped job up again within the same device run.
    void withdraw_stop() { stop_pending_ = false; }
    u64 delay_us() const { return delay_us_; }
    void clear_records();

    // Host memory: live allocations and misuse (double or foreign frees).
    std::size_t live_allocations() const { return allocations_.size(); }
    u64 live_bytes() const;
    const std::vector<std::string>& memory_errors() const { return memory_errors_; }
    u32 alloc_count() const { return alloc_count_; }

private:
    void log_call(std::string entry) { calls_.push_back(std::move(entry)); }

    Settings settings_;
    std::shared_ptr<const std::vector<u8>> image_ = std::make_shared<const std::vector<u8>>();
    u64 image_space_ = 0;
    ImageStream stream_{image_};
    std::string image_size_text_;
    std::string event_log_;
    std::vector<std::string> events_;
    std::vector<FailRecord> failures_;
    std::vector<std::string> calls_;
    std::array<int, 4> socket_state_{}; // by socket index
    std::map<u32, u32> pin_levels_;
    FailPolicy policy_;
    int operation_;
    int job_type_;
    int commits_ = 0;
    std::vector<ListCall> list_calls_;
    std::vector<std::string> keys_asked_;
    u64 delay_us_ = 0;
    u32 sysevt_calls_ = 0;
    u64 select_queries_ = 0;
    bool stop_pending_ = false;
    std::function<bool()> abort_request_;
    std::map<std::pair<int, u32>, bool> select_;
    bool select_default_ = true;
    std::map<void*, std::size_t> allocations_;
    std::vector<std::string> memory_errors_;
    u32 alloc_count_ = 0;
    std::vector<u8> work_space_;
};

} // namespace sim
