// Digest throughput on 1 MiB, one core: BLAKE3 (eight chunks at a time with AVX2), SHA3-256 and
// SHAKE256 of our own Keccak beside OpenSSL's SHA3-256, and HKDF-SHA3 of one 32-byte key.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "zunt/crypto/blake3.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/keccak.hpp"

namespace {

// The cast keeps the low byte, so index 9 gives 9 * 31 + 7 = 286, stored as 30. As 31 is odd, 256
// bytes in a row hold each value once before the pattern repeats.
std::vector<std::uint8_t> megabyte() {
    std::vector<std::uint8_t> v(1 << 20);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return v;
}

void per_megabyte(benchmark::State& state) {
    // Must run after the loop, when the iteration count is final, and the 1 << 20 must match the
    // buffer size. The product needs 64 bits: 2,048 passes already reach 2^31 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}

void BM_Blake3(benchmark::State& state) {
    const auto data = megabyte();
    for (auto _ : state) benchmark::DoNotOptimize(zunt::crypto::blake3(data));
    per_megabyte(state);
}
BENCHMARK(BM_Blake3);

void BM_Sha3_256(benchmark::State& state) {
    const auto data = megabyte();
    for (auto _ : state) benchmark::DoNotOptimize(zunt::crypto::sha3_256(data));
    per_megabyte(state);
}
BENCHMARK(BM_Sha3_256);

void BM_Sha3_256_Openssl(benchmark::State& state) {
    const auto data = megabyte();
    for (auto _ : state) {
        unsigned char out[32];
        unsigned int len = 0;
        EVP_Digest(data.data(), data.size(), out, &len, EVP_sha3_256(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    per_megabyte(state);
}
BENCHMARK(BM_Sha3_256_Openssl);

void BM_Shake256Squeeze(benchmark::State& state) {
    std::vector<std::uint8_t> out(1 << 20);
    for (auto _ : state) {
        // With an empty input nearly all the time goes into producing output: SHAKE256 yields 136
        // bytes per permutation, so 1 MiB takes 7,711 blocks.
        zunt::crypto::shake256({}, out);
        benchmark::DoNotOptimize(out.data());
    }
    per_megabyte(state);
}
BENCHMARK(BM_Shake256Squeeze);

void BM_HkdfSha3(benchmark::State& state) {
    const std::vector<std::uint8_t> ikm(32, 7), info(16, 1);
    for (auto _ : state) benchmark::DoNotOptimize(zunt::crypto::hkdf_sha3(ikm, {}, info));
}
BENCHMARK(BM_HkdfSha3);

}  // namespace

BENCHMARK_MAIN();
