// The hybrid exchange's halves and the record cipher, one core: ML-KEM-768 key generation,
// encapsulation and decapsulation beside libsodium's X25519; mobius-helix seal plus open at
// 64 B, 1 KiB and 1 MiB (returning fresh vectors, and into kept buffers) beside OpenSSL's
// ChaCha20-Poly1305 and libsodium's XChaCha20-Poly1305 (each also seal plus open). Medians of
// repetitions: run with --benchmark_repetitions=9
// --benchmark_report_aggregates_only=true.
// At 1 MiB the allocating forms mostly measure the kernel: glibc maps a block that large afresh
// for every record and message and unmaps it on release, so each of their pages is faulted in
// again on first touch (the zero fill); the kept-buffer forms measure the cipher itself.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <vector>

#include "zunt/crypto/hybrid_kem.hpp"
#include "zunt/crypto/mlkem768.hpp"
#include "zunt/crypto/mobius_helix.hpp"

namespace {

using namespace zunt::crypto;

void BM_MlKem768KeyGen(benchmark::State& state) {
    mlkem768::Seed d{1}, z{2};
    for (auto _ : state) {
        ++d[0];
        benchmark::DoNotOptimize(mlkem768::keygen(d, z));
    }
}
BENCHMARK(BM_MlKem768KeyGen);

void BM_MlKem768Encaps(benchmark::State& state) {
    const auto kp = mlkem768::keygen({1}, {2});
    mlkem768::Seed m{3};
    for (auto _ : state) {
        ++m[0];
        benchmark::DoNotOptimize(mlkem768::encaps(kp.ek, m));
    }
}
BENCHMARK(BM_MlKem768Encaps);

void BM_MlKem768Decaps(benchmark::State& state) {
    const auto kp = mlkem768::keygen({1}, {2});
    const auto enc = *mlkem768::encaps(kp.ek, {3});
    for (auto _ : state) benchmark::DoNotOptimize(mlkem768::decaps(kp.dk, enc.c));
}
BENCHMARK(BM_MlKem768Decaps);

void BM_X25519Sodium(benchmark::State& state) {
    const X25519Key secret{7}, peer = x25519_base({9});
    for (auto _ : state) benchmark::DoNotOptimize(x25519(secret, peer));
}
BENCHMARK(BM_X25519Sodium);

void BM_HybridRoundTrip(benchmark::State& state) {
    const HybridKeyPair pair = hybrid_keypair_new();
    const HybridPublic pub = hybrid_public_key(pair);
    for (auto _ : state) {
        auto enc = hybrid_encapsulate(pub);
        benchmark::DoNotOptimize(hybrid_decapsulate(pair, enc->ciphertext));
    }
}
BENCHMARK(BM_HybridRoundTrip);

std::vector<std::uint8_t> message(benchmark::State& state) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 13);
    return m;
}

void per_message(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_MobiusHelixSealOpen(benchmark::State& state) {
    const auto m = message(state);
    const MobiusKey traffic{1}, outer{2};
    for (auto _ : state) {
        const auto record = mobius_helix_seal(traffic, outer, m);
        benchmark::DoNotOptimize(mobius_helix_open(traffic, outer, record));
    }
    per_message(state);
}
BENCHMARK(BM_MobiusHelixSealOpen)->Arg(64)->Arg(1024)->Arg(1 << 20);

// The same with the record and message buffers kept between records.
void BM_MobiusHelixSealOpenInto(benchmark::State& state) {
    const auto m = message(state);
    const MobiusKey traffic{1}, outer{2};
    std::vector<std::uint8_t> record(m.size() + kMobiusOverhead), back(m.size());
    for (auto _ : state) {
        if (!mobius_helix_seal_into(traffic, outer, m, record) ||
            !mobius_helix_open_into(traffic, outer, record, back))
            state.SkipWithError("round trip");
        benchmark::DoNotOptimize(back.data());
    }
    per_message(state);
}
BENCHMARK(BM_MobiusHelixSealOpenInto)->Arg(64)->Arg(1024)->Arg(1 << 20);

void BM_XChaChaSodiumSealOpen(benchmark::State& state) {
    const auto m = message(state);
    std::vector<std::uint8_t> c(m.size() + 16), back(m.size());
    unsigned char key[32] = {1}, nonce[24] = {2};
    for (auto _ : state) {
        unsigned long long n = 0;
        randombytes_buf(nonce, sizeof nonce);
        crypto_aead_xchacha20poly1305_ietf_encrypt(c.data(), &n, m.data(), m.size(), nullptr, 0,
                                                   nullptr, nonce, key);
        benchmark::DoNotOptimize(crypto_aead_xchacha20poly1305_ietf_decrypt(
            back.data(), &n, nullptr, c.data(), c.size(), nullptr, 0, nonce, key));
    }
    per_message(state);
}
BENCHMARK(BM_XChaChaSodiumSealOpen)->Arg(64)->Arg(1024)->Arg(1 << 20);

void BM_ChaChaOpensslSealOpen(benchmark::State& state) {
    const auto m = message(state);
    std::vector<std::uint8_t> c(m.size()), back(m.size());
    unsigned char key[32] = {1}, nonce[12] = {2}, tag[16];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key, nonce);
        EVP_EncryptUpdate(ctx, c.data(), &n, m.data(), static_cast<int>(m.size()));
        EVP_EncryptFinal_ex(ctx, c.data() + n, &n);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
        EVP_DecryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key, nonce);
        EVP_DecryptUpdate(ctx, back.data(), &n, c.data(), static_cast<int>(c.size()));
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, tag);
        benchmark::DoNotOptimize(EVP_DecryptFinal_ex(ctx, back.data() + n, &n));
    }
    EVP_CIPHER_CTX_free(ctx);
    per_message(state);
}
BENCHMARK(BM_ChaChaOpensslSealOpen)->Arg(64)->Arg(1024)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
