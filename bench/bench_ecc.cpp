// Encode throughput of the BCH codecs, in MB/s of message data (the bytes_per_second counter):
// the shared engine's BCH-4, BCH-8, BCH-16 and BCH-24 over GF(2^13) on 512-byte sectors and
// BCH-40 over GF(2^14) on 1024-byte sectors, each in both message bit orders; beside each, a
// plain bit-serial encoder of the same code on the same buffer, the floor every figure is read
// against; the boot ROM's code over 2080-byte blocks; and the Reed-Solomon codecs: the i.MX
// NFC chunk parity (GF(2^9)) and the RS(520, 512) sector parity (GF(2^10)).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "ecc/BootRomEcc.h"
#include "ecc/NfcReedSolomon.h"
#include "ecc/ReedSolomonECC.h"
#include "ecc/bch_engine.h"

namespace {

std::vector<u8> data_of(std::size_t n)
{
    std::vector<u8> v(n);
    u32 x = 0x12345678;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 24);
    }
    return v;
}

const ecc::BchCode& code_of(unsigned m, unsigned t)
{
    return *ecc::BchCode::get(m, t, m == 13 ? 0x201B : 0);
}

void bch_engine(benchmark::State& state, unsigned m, unsigned t, std::size_t bytes, ecc::BitOrder order)
{
    const ecc::BchCode& code = code_of(m, t);
    const std::vector<u8> sector = data_of(bytes);
    std::vector<u8> parity(code.parity_bytes());
    const ecc::BchLayout layout{.message = order, .parity = order};
    for (auto _ : state) {
        code.encode(sector, parity, layout);
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The division one message bit at a time through a shift register of the generator's
// coefficients, the parity packed most significant bit first.
void bit_serial(benchmark::State& state, unsigned m, unsigned t, std::size_t bytes, ecc::BitOrder order)
{
    const ecc::BchCode& code = code_of(m, t);
    const std::vector<u8>& g = code.generator();
    const unsigned p = code.parity_bits();
    const std::vector<u8> sector = data_of(bytes);
    std::vector<u8> reg(p);
    std::vector<u8> parity(code.parity_bytes());
    for (auto _ : state) {
        std::fill(reg.begin(), reg.end(), u8{0});
        for (u8 byte : sector)
            for (unsigned k = 0; k < 8; ++k) {
                const unsigned bit = order == ecc::BitOrder::MsbFirst ? (byte >> (7 - k)) & 1 : (byte >> k) & 1;
                const u8 feedback = static_cast<u8>(bit ^ reg[p - 1]);
                for (unsigned i = p - 1; i > 0; --i)
                    reg[i] = static_cast<u8>(reg[i - 1] ^ (feedback & g[i]));
                reg[0] = static_cast<u8>(feedback & g[0]);
            }
        std::fill(parity.begin(), parity.end(), u8{0});
        for (unsigned s = 0; s < p; ++s)
            parity[s / 8] = static_cast<u8>(parity[s / 8] | (reg[p - 1 - s] << (7 - s % 8)));
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void boot_rom(benchmark::State& state)
{
    const std::vector<u8> block = data_of(kBootRomEccDataBytes);
    std::vector<u8> parity(kBootRomEccParityBytes);
    for (auto _ : state) {
        CalBootRomEcc(block.data(), parity.data());
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBootRomEccDataBytes);
}

void nfc_chunk(benchmark::State& state)
{
    const std::vector<u8> chunk = data_of(kNfcChunkBytes);
    std::array<u8, kNfcParityBytes> parity{};
    for (auto _ : state) {
        ComputeNFC_ECC_IMX35(chunk, parity, 0);
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kNfcParityOffset);
}

void rs_sector(benchmark::State& state)
{
    const ReedSolomonECC code(520, 512, 4, BinaryGaloisField(10));
    const std::vector<u8> sector = data_of(512);
    std::array<u8, 10> parity{};
    for (auto _ : state) {
        code.Encode(sector, parity);
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}

constexpr auto kMsb = ecc::BitOrder::MsbFirst;
constexpr auto kLsb = ecc::BitOrder::LsbFirst;

} // namespace

#define BCH_BENCH(name, m, t, bytes)                                                                        \
    BENCHMARK_CAPTURE(bch_engine, name##_msb_first, m, t, bytes, kMsb);                                     \
    BENCHMARK_CAPTURE(bch_engine, name##_lsb_first, m, t, bytes, kLsb);                                     \
    BENCHMARK_CAPTURE(bit_serial, name##_msb_first, m, t, bytes, kMsb);                                     \
    BENCHMARK_CAPTURE(bit_serial, name##_lsb_first, m, t, bytes, kLsb)

BCH_BENCH(BCH4_GF13_512, 13, 4, 512);
BCH_BENCH(BCH8_GF13_512, 13, 8, 512);
BCH_BENCH(BCH16_GF13_512, 13, 16, 512);
BCH_BENCH(BCH24_GF13_512, 13, 24, 512);
BCH_BENCH(BCH40_GF14_1024, 14, 40, 1024);
BENCHMARK(boot_rom)->Name("BootRom_2080");
BENCHMARK(nfc_chunk)->Name("NfcRs_IMX35_528");
BENCHMARK(rs_sector)->Name("RS520_512");

BENCHMARK_MAIN();
