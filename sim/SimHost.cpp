/*
 * Answers the module's host calls from the settings and an image held in memory, and records what
 * the module did: calls, failures, events and list changes. Socket states start from a setting and
 * change through failure reports and SocketStateSet. A report that rules out going on leaves a
 * pending stop, which SysEvtChk answers until PowerUpDoneSet(0) clears it. Buffers from MemAlloc,
 * those of SFDataGet included, share one table that MemFree and the destructor work from.
 */
#include "sim/SimHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/strfmt.h"
#include "sim/AddressMap.h"

namespace sim {
namespace {
// std::aligned_alloc wants a size that is a multiple of the alignment, so MemAlloc rounds up to
// this.
constexpr std::size_t kAllocAlign = 16;
// Data settings are handed out in buffers of at least this size, zero-filled past the value:
// callers copy fixed amounts (a 32-byte signature, 252 bytes of an information block).
constexpr std::size_t kMinDataBuffer = 512;
} // namespace

SimHost::SimHost(Settings settings) : settings_(std::move(settings))
{
    const u32 populated = settings_.number_or("sim.populated", 0xF);
    // Bit i stands for socket index i: 0x5 starts indexes 0 and 2 active, 1 and 3 disabled.
    for (int i = 0; i < 4; ++i)
        socket_state_[static_cast<std::size_t>(i)] = (populated >> i) & 1 ? SKT_STATE_ACTIVE : SKT_STATE_DISABLED;
    policy_ = settings_.number_or("sim.fail_policy", 0) == 1 ? FailPolicy::Stop : FailPolicy::GoOnWhileActive;
    operation_ = static_cast<int>(settings_.number_or("sim.operation", 3));
    job_type_ = static_cast<int>(settings_.number_or("sim.job_type", 1));
}

SimHost::~SimHost()
{
    // Frees what the module never gave back; MemFree erases the blocks it frees, so none is freed
    // twice.
    for (auto& [p, size] : allocations_)
        std::free(p);
}

void SimHost::VccSet(u16 cv, int last) { log_call(strprintf("VccSet(%u,%d)", cv, last)); }
void SimHost::VppSet(u16 cv, int last) { log_call(strprintf("VppSet(%u,%d)", cv, last)); }
void SimHost::VihSet(u16 cv, int last) { log_call(strprintf("VihSet(%u,%d)", cv, last)); }

void SimHost::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b)
{
    log_call(strprintf("PinLevelSet(%u,%u,%d,%d)", pin, level, a, b));
    pin_levels_[pin] = level;
}

// Empty for a pin that was never set, which a caller can thus tell from a low one.
std::optional<u32> SimHost::pin_level(u32 pin) const
{
    auto it = pin_levels_.find(pin);
    if (it == pin_levels_.end())
        return std::nullopt;
    return it->second;
}

// Counts every call, also those a stop answers. With sim.abort_after at 5, calls 1 to 5 may pass
// and the sixth and later ones answer 1.
int SimHost::SysEvtChk()
{
    ++sysevt_calls_;
    if (stop_pending_ || (abort_request_ && abort_request_()))
        return 1;
    const auto limit = settings_.number("sim.abort_after");
    return limit && sysevt_calls_ > *limit ? 1 : 0;
}

void SimHost::PinModeSet(PIN_NAME_E pin, int mode, int idle)
{
    log_call(strprintf("PinModeSet(%u,%d,%d)", pin, mode, idle));
}

void SimHost::DelayUs(u32 us)
{
    delay_us_ += us;
    log_call(strprintf("DelayUs(%u)", us));
}

void SimHost::DelayMs(u32 ms)
{
    // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold. No
    // real time passes; the delays are only added up.
    delay_us_ += u64{ms} * 1000;
    log_call(strprintf("DelayMs(%u)", ms));
}

hw::addr_t SimHost::SktBaseAddrGet() { return addr::SKT_BASE; }
hw::addr_t SimHost::GangSktBaseAddrGet() { return addr::GANG_DATA; }
hw::addr_t SimHost::ComparePortGet() { return addr::COMPARE; }
hw::addr_t SimHost::CompareMaskPortGet() { return addr::COMPARE_MASK; }
hw::addr_t SimHost::SingleSktBaseAddrGet() { return addr::SINGLE_DATA; }

// The pointer leads into image_size_text_, so the next call with id 18 may invalidate it. The
// setting, when given, replaces the image's real size.
const char* SimHost::JobInfoGet(int id)
{
    if (id != 18)
        return "";
    const Settings::Value* given = settings_.find("sim.image_size_text");
    image_size_text_ = given ? std::string(given->data.begin(), given->data.end()) : std::to_string(image_->size());
    return image_size_text_.c_str();
}

int SimHost::HostOptionGet(int option)
{
    return option == 8 ? static_cast<int>(settings_.number_or("sim.host_option_8", 0)) : 0;
}

void SimHost::NandPinsSet(int count, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle)
{
    log_call(strprintf("NandPinsSet(%d,%u,%u,%u,%u)", count, we, re, ale, cle));
}

// Sockets in the mask are disabled before the decision, so they no longer count as active. With
// four active sockets, mask 0x3 leaves two and answers 1; mask 0xC then leaves none, answers 0 and
// sets the pending stop. Under FailPolicy::Stop every report answers 0.
int SimHost::SocketFailReport(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u32 data)
{
    failures_.push_back(FailRecord{op, mask, address, data});
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            socket_state_[static_cast<std::size_t>(i)] = SKT_STATE_DISABLED;
    const bool go_on = policy_ == FailPolicy::GoOnWhileActive &&
                       std::any_of(socket_state_.begin(), socket_state_.end(), [](int s) { return s == SKT_STATE_ACTIVE; });
    // A stop once pending stays, even if a later report could go on.
    stop_pending_ = stop_pending_ || !go_on;
    return go_on ? 1 : 0;
}

int SimHost::SectorSelectGet(int list, u32 sector)
{
    ++select_queries_;
    auto it = select_.find({list, sector});
    return (it == select_.end() ? select_default_ : it->second) ? 1 : 0;
}

void SimHost::SectorSelectSet(int list, u32 sector, bool selected)
{
    select_[{list, sector}] = selected;
    list_calls_.push_back(ListCall{list, sector, selected});
}

void SimHost::BusTimingSet(int timing) { log_call(strprintf("BusTimingSet(%d)", timing)); }

// Every attempt counts, including those from SFDataGet, and only the one whose count equals
// sim.alloc_fail_at is refused; the next goes through again.
void* SimHost::MemAlloc(u32 bytes)
{
    ++alloc_count_;
    const auto fail_at = settings_.number("sim.alloc_fail_at");
    if (fail_at && alloc_count_ == *fail_at)
        return nullptr;
    // A request of 20 bytes becomes 32, and one of 0 becomes 16.
    const std::size_t size = (std::max<std::size_t>(bytes, 1) + kAllocAlign - 1) / kAllocAlign * kAllocAlign;
    void* p = std::aligned_alloc(kAllocAlign, size);
    if (!p)
        return nullptr;
    // Keeps the size asked for, not the rounded one, so live_bytes sums the requests.
    allocations_[p] = bytes;
    return p;
}

// A wrong free is recorded and never reaches std::free, so the run can continue and the error be
// examined afterwards.
void SimHost::MemFree(void* p)
{
    if (!p) {
        memory_errors_.push_back("MemFree(NULL)");
        return;
    }
    auto it = allocations_.find(p);
    if (it == allocations_.end()) {
        memory_errors_.push_back(strprintf("MemFree of %p, which the host did not hand out or which is already free", p));
        return;
    }
    std::free(p);
    allocations_.erase(it);
}

u64 SimHost::live_bytes() const
{
    u64 n = 0;
    for (const auto& [p, size] : allocations_)
        n += size;
    return n;
}

int SimHost::SFValueGet(const char* key, u32* value)
{
    // Noted before the lookup, so keys without a setting are on record too.
    keys_asked_.emplace_back(key ? key : "");
    // A value that is not a number ends the job with its file, line and key: taken as absent,
    // it would let the module go on with its default.
    const auto n = settings_.strict_number(key ? key : "");
    if (!n)
        return 0;
    if (value)
        *value = *n;
    return 1;
}

// The caller owns the buffer and returns it through MemFree. A refused allocation answers 0, just
// like an absent key.
int SimHost::SFDataGet(const char* key, void** data)
{
    keys_asked_.emplace_back(key ? key : "");
    const Settings::Value* v = settings_.find(key ? key : "");
    if (!v)
        return 0;
    // A 32-byte value gets 512 bytes and a 600-byte one 601, so at least one zero follows the
    // data.
    const std::size_t size = std::max(kMinDataBuffer, v->data.size() + 1);
    void* p = MemAlloc(static_cast<u32>(size));
    if (!p)
        return 0;
    std::memset(p, 0, size);
    if (!v->data.empty())
        std::memcpy(p, v->data.data(), v->data.size());
    // Without a place for the pointer nobody could free the buffer, so it goes back at once; the
    // answer still says that the key exists.
    if (data)
        *data = p;
    else
        MemFree(p);
    return 1;
}

void SimHost::EventLogPost(const char* text)
{
    const std::string t = text ? text : "";
    event_log_ += t;
    events_.push_back(t);
}

int SimHost::PinValidGet(PIN_NAME_E pin)
{
    if (pin == PIN_SE)
        return static_cast<int>(settings_.number_or("sim.pin_se_valid", 1));
    return 1;
}

void SimHost::ExceptionThrow(u32 code, u16 line, const char* file, const char* message)
{
    throw HostError(code, line, file, message);
}

void SimHost::SocketStateSet(int state, int number)
{
    log_call(strprintf("SocketStateSet(%d,%d)", state, number));
    // Sockets are numbered 1 to 4 here, while the array counts from 0; other numbers are logged
    // and change nothing.
    if (number >= 1 && number <= 4)
        socket_state_[static_cast<std::size_t>(socket_index(number))] = state;
}

const int* SimHost::CurrentOperationGet() { return &operation_; }

int SimHost::SocketStateGet(u16 number)
{
    if (number < 1 || number > 4)
        return SKT_STATE_DISABLED;
    return socket_state_[static_cast<std::size_t>(socket_index(number))];
}

// The contents survive between calls while the size stays the same. A changed size zeroes the
// space and may move it, which invalidates pointers handed out earlier.
u32 SimHost::WorkSpaceGet(void** start)
{
    const u32 size = settings_.number_or("sim.work_space", 24u << 20);
    if (work_space_.size() != size)
        work_space_.assign(size, 0);
    if (start)
        *start = work_space_.data();
    return size;
}

// The destination must hold `length` bytes. With a 1000-byte image in a space of 2048, offset 900
// and length 512 copy 100 bytes, fill 412 with 0xFF and return 512. An offset at or past the end
// writes nothing and returns 0.
u32 SimHost::ImageBufGet(u32 offset, ImagePageInfo* info, u32 length)
{
    const u64 space = image_space();
    if (!info || !info->beg_data_p || offset >= space)
        return 0;
    const u32 n = static_cast<u32>(std::min<u64>(length, space - offset));
    // The image's bytes, then the blank rest of the address space.
    const u32 copied = offset < image_->size() ? static_cast<u32>(std::min<u64>(n, image_->size() - offset)) : 0;
    if (copied)
        std::memcpy(info->beg_data_p, image_->data() + offset, copied);
    std::memset(info->beg_data_p + copied, 0xFF, n - copied);
    return n;
}

void SimHost::ReadPhaseSet(int phase) { log_call(strprintf("ReadPhaseSet(%d)", phase)); }

hw::addr_t SimHost::HwRegAddrGet(int selector)
{
    switch (selector) {
    case HWREG_ADDR_DUT0:
    case HWREG_ADDR_DUT1:
    case HWREG_ADDR_DUT2:
    case HWREG_ADDR_DUT3:
        // The registers lie 2 bytes apart, and the selectors must be consecutive: two past
        // HWREG_ADDR_DUT0 gives DUT_VALUE0 + 4.
        return addr::DUT_VALUE0 + 2u * static_cast<u32>(selector - HWREG_ADDR_DUT0);
    case HWREG_BUS_CTRL: return addr::BUS_CTRL;
    case HWREG_SKT_MODE: return addr::SKT_MODE;
    case HWREG_SKT_CTRL: return addr::SKT_CTRL;
    case HWREG_DATA_MASK: return addr::DATA_MASK;
    case HWREG_IO_CTRL: return addr::IO_CTRL;
    case HWREG_PIN_CFG: return addr::PIN_CFG;
    case HWREG_FPGA_VERSION: return addr::FPGA_VERSION;
    case HWREG_DATA_DUT0:
    case HWREG_DATA_DUT1:
    case HWREG_DATA_DUT2:
    case HWREG_DATA_DUT3:
        return addr::DUT_DATA0 + 2u * static_cast<u32>(selector - HWREG_DATA_DUT0);
    case HWREG_PIN_FUNCTION: return addr::PIN_FUNCTION;
    case HWREG_NAND_MODE: return addr::NAND_MODE;
    default: return 0; // no such register: any access to it faults on the bus
    }
}

void SimHost::BBScanDoneSet(int done) { log_call(strprintf("BBScanDoneSet(%d)", done)); }
void SimHost::PowerUpDoneSet(int done)
{
    log_call(strprintf("PowerUpDoneSet(%d)", done));
    if (done == 0)
        stop_pending_ = false; // the device run has ended: the next one starts without a stop
}
void SimHost::SectorSelectCommit()
{
    ++commits_;
    // The marker goes into the same list as the selections, which keeps the order of changes and
    // commits.
    list_calls_.push_back(kCommit);
}
int SimHost::JobTypeGet() { return job_type_; }

// All three pointers are required, even where an operation ignores some. The position is an output
// of the query and an input to seek and update.
int SimHost::MassStorageCtrl(int op, u64* state, u64* position, u64* extra)
{
    if (!state || !position || !extra)
        return 0;
    switch (op) {
    case MSCTRL_QUERY:
        *state = stream_.ready() ? 1 : 0;
        *position = stream_.position();
        *extra = 0;
        return 1;
    case MSCTRL_SEEK: return stream_.seek(*position) ? 1 : 0;
    case MSCTRL_UPDATE: stream_.update(*position); return 1;
    default: return 0;
    }
}

void SimHost::set_image(std::vector<u8> image) { image_ = std::make_shared<const std::vector<u8>>(std::move(image)); }

void SimHost::set_image(std::shared_ptr<const std::vector<u8>> image)
{
    // A null image becomes an empty one, because JobInfoGet and ImageBufGet dereference image_
    // unchecked.
    image_ = image ? std::move(image) : std::make_shared<const std::vector<u8>>();
}

void SimHost::load_image(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SettingsError(path + ": cannot open the image file");
    std::vector<u8> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw SettingsError(path + ": cannot read the image file");
    // Set last, so a throw above leaves the former image in place.
    set_image(std::move(data));
}

// Empties records only: socket states, a pending stop, selections, allocations and the counters
// behind sim.abort_after and sim.alloc_fail_at carry on.
void SimHost::clear_records()
{
    event_log_.clear();
    events_.clear();
    failures_.clear();
    calls_.clear();
    commits_ = 0;
    list_calls_.clear();
    keys_asked_.clear();
}

} // namespace sim
