/*
 * Manages the encoder's tables in host memory and guards each parity calculation, which the shared
 * encode() performs on the page bytes alone. setup() has to succeed first, because encoding
 * refuses to run while the data buffers or TGR are absent. release() empties everything, after
 * which a new setup() is needed.
 */
#include "schemes/imx_boot/imx_bch8_encoder.h"

#include <stdexcept>

#include "core/LM_Phapi.h"

namespace {

using namespace ecc::imx_bch8;

constexpr u32 kMemoryErrorCode = 553;

} // namespace

void ImxBch8Encoder::fail(u16 line, const char* message) const
{
    // Without a host the error goes through ExcErrorMsg. The function is declared noreturn, so
    // callers continue as if the failed request never comes back.
    if (m_host)
        m_host->ExceptionThrow(kMemoryErrorCode, line, m_site.file, message);
    ExcErrorMsg(kMemoryErrorCode, line, m_site.file, message);
}

void ImxBch8Encoder::take(HostBuffer<s32>& buffer, u32 entries, const char* message)
{
    if (buffer)
        return;
    if (!buffer.allocate(entries))
        fail(m_site.setup_line, message);
}

void ImxBch8Encoder::setup()
{
    take(m_index_of, kFieldEntries, "Malloc for index_of is not successful.");
    take(m_alpah_to, kFieldEntries, "Malloc for alpah_to is not successful.");

    take(m_TG, kMatrixEntries, "Malloc for TG is not successful.");
    take(m_TGR_Temp, kMatrixEntries, "Malloc for TGR_Temp is not successful.");
    take(m_TGR, kMatrixEntries, "Malloc for TGR is not successful.");
    {
        // The root tables live only for this step; a refused second one returns the first as
        // the error unwinds.
        HostBuffer<s32> gen_roots(m_host), gen_roots_true(m_host);
        take(gen_roots, kFieldEntries, "Malloc for gen_roots is not successful.");
        take(gen_roots_true, kFieldEntries, "Malloc for gen_roots_true is not successful.");
    }
    // Given back before the data buffers are requested, which frees 32768 + 2 * 43268 = 119304
    // bytes for them; index_of and TGR stay held.
    m_alpah_to.reset();
    m_TG.reset();
    m_TGR_Temp.reset();

    take(m_dataBits, kDataBitsEntries, "Malloc for dataBits is not successful.");
    for (auto& lane : m_dataP)
        take(lane, kLaneEntries, "Malloc for dataP[j] is not successful.");
    m_bch_first_use = true;
}

void ImxBch8Encoder::BCH_8bits_m13(std::span<const u8> page, std::size_t data_pos,
                                   std::span<u8, kParityBytes> parity, int chunk_offset)
{
    const bool missing = !m_dataBits || !m_dataP[0] || !m_TGR;
    if (m_bch_first_use || missing) {
        // Also without a set-up: encoding with tables that are not there is the same fault.
        m_bch_first_use = false;
        if (missing)
            fail(m_site.check_line, "Malloc for dataBits/dataP/TGR was not successful.");
    }
    const std::size_t front = chunk_offset == 0 ? kMetaBytes : 0;
    // The first test keeps data_pos - front from going below zero, and the second keeps the
    // unsigned subtraction in the third from wrapping.
    if (data_pos < front || data_pos > page.size() || page.size() - data_pos < kChunkBytes)
        throw std::out_of_range("BCH_8bits_m13: chunk outside the page buffer");
    // The check above looks at lane 0 only. A set-up refused partway through the lanes leaves lane
    // 0 held and later ones empty, which is caught here.
    for (const HostBuffer<s32>& lane : m_dataP)
        if (!lane)
            fail(m_site.check_line, "Malloc for dataBits/dataP/TGR was not successful.");
    encode(page.subspan(data_pos - front, kChunkBytes + front), parity);
}

// After a complete setup() the mask is 0x01 + 0x04 + 0x20 + 0x40 = 0x65. A second call in a row
// answers 0, or 0x40 with LaneCount::Always.
u16 ImxBch8Encoder::release(LaneCount lanes)
{
    u16 mask = 0;
    auto give_back = [&mask](HostBuffer<s32>& buffer, u16 bit) {
        if (buffer) {
            buffer.reset();
            mask = static_cast<u16>(mask | bit);
        }
    };
    give_back(m_dataBits, kReturnedDataBits);
    give_back(m_alpah_to, kReturnedAlpahTo);
    give_back(m_index_of, kReturnedIndexOf);
    give_back(m_TG, kReturnedTG);
    give_back(m_TGR_Temp, kReturnedTGRTemp);
    give_back(m_TGR, kReturnedTGR);
    bool lane_returned = false;
    for (auto& lane : m_dataP) {
        // Has to be read before the reset, which empties the lane.
        lane_returned = lane_returned || static_cast<bool>(lane);
        lane.reset();
    }
    if (lane_returned || lanes == LaneCount::Always)
        mask = static_cast<u16>(mask | kReturnedDataP);
    return mask;
}
