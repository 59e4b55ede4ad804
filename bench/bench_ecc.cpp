// Encode throughput of the BCH codecs: BCH-8 and BCH-16 over 512-byte sectors (GF(2^13)) in
// both message bit orders, and the boot ROM's code over 2080-byte blocks; of the Reed-Solomon
// codecs: the i.MX NFC chunk parity (GF(2^9)) and the RS(520, 512) sector parity (GF(2^10)).
// Each run reports MB/s of message data in its bytes_per_second counter.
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

void bch_sector(benchmark::State& state, unsigned t, ecc::BitOrder order)
{
    const ecc::BchCode* code = ecc::BchCode::get(13, t, 0x201B);
    const std::vector<u8> sector = data_of(512);
    std::vector<u8> parity(code->parity_bytes());
    const ecc::BchLayout layout{.message = order, .parity = order};
    for (auto _ : state) {
        code->encode(sector, parity, layout);
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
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

} // namespace

BENCHMARK_CAPTURE(bch_sector, BCH8_512_msb_first, 8, ecc::BitOrder::MsbFirst);
BENCHMARK_CAPTURE(bch_sector, BCH8_512_lsb_first, 8, ecc::BitOrder::LsbFirst);
BENCHMARK_CAPTURE(bch_sector, BCH16_512_msb_first, 16, ecc::BitOrder::MsbFirst);
BENCHMARK_CAPTURE(bch_sector, BCH16_512_lsb_first, 16, ecc::BitOrder::LsbFirst);
BENCHMARK(boot_rom)->Name("BootRom_2080");
BENCHMARK(nfc_chunk)->Name("NfcRs_IMX35_528");
BENCHMARK(rs_sector)->Name("RS520_512");

BENCHMARK_MAIN();
