// Signatures, sealing and password hashes beside their peers, one core unless said otherwise:
// ML-DSA-65 and -87 signing and verification of a short message beside libsodium's Ed25519,
// XChaCha20-Poly1305 seal plus open of 1 MiB (fresh vectors, and kept buffers) beside OpenSSL's
// ChaCha20-Poly1305, the Argon2id password hash (64 MiB, 3 passes, 4 lanes on 4 threads) beside the
// `argon2` command, and BLAKE3 of a 64 MiB file beside `b3sum --num-threads 1` (both include
// reading the file).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "zunt/crypto/blake3.hpp"
#include "zunt/crypto/ed25519.hpp"
#include "zunt/crypto/mldsa.hpp"
#include "zunt/crypto/password.hpp"
#include "zunt/crypto/xchacha.hpp"

namespace {

using namespace zunt::crypto;

// The ML-DSA and Ed25519 benchmarks share this message, so both sign and verify the same 64 bytes.
const std::vector<std::uint8_t> kMessage(64, 0x61);
// The 29 bytes not listed are zero. A fixed seed gives the same key pairs on every run, and its 32
// bytes also serve as the symmetric key of the sealing benchmarks.
constexpr std::array<std::uint8_t, 32> kSeed{1, 2, 3};

void BM_MlDsaSign(benchmark::State& state) {
    // The argument is cast straight to the enum, so the 0 and 1 given at registration depend on
    // the numeric values of MlDsaLevel.
    const auto level = static_cast<MlDsaLevel>(state.range(0));
    const MlDsaKeyPair pair = mldsa_keypair_from_seed(level, kSeed);
    // A copy, since kMessage is const and shared with the other benchmarks. Its first byte wraps
    // from 255 to 0, so the loop cycles through 256 different messages.
    std::vector<std::uint8_t> msg = kMessage;
    for (auto _ : state) {
        ++msg[0];  // a new message each time, so the rejection rounds vary as they do in use
        benchmark::DoNotOptimize(mldsa_sign(pair, msg));
    }
}
BENCHMARK(BM_MlDsaSign)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MlDsaVerify(benchmark::State& state) {
    const auto level = static_cast<MlDsaLevel>(state.range(0));
    const MlDsaKeyPair pair = mldsa_keypair_from_seed(level, kSeed);
    // Signed once before the loop, so only verification is timed.
    const auto sig = mldsa_sign(pair, kMessage);
    for (auto _ : state)
        benchmark::DoNotOptimize(mldsa_verify(level, pair.public_key(), kMessage, sig));
}
BENCHMARK(BM_MlDsaVerify)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MlDsaKeyPair(benchmark::State& state) {
    const auto level = static_cast<MlDsaLevel>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(mldsa_keypair_from_seed(level, kSeed));
}
BENCHMARK(BM_MlDsaKeyPair)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Ed25519Sign(benchmark::State& state) {
    // The key pair is derived outside the loop, which leaves its cost out of the signing time.
    const Ed25519KeyPair pair(kSeed);
    for (auto _ : state) benchmark::DoNotOptimize(pair.sign(kMessage));
}
BENCHMARK(BM_Ed25519Sign)->Unit(benchmark::kMicrosecond);

void BM_Ed25519Verify(benchmark::State& state) {
    const Ed25519KeyPair pair(kSeed);
    const auto sig = pair.sign(kMessage);
    for (auto _ : state) benchmark::DoNotOptimize(ed25519_verify(pair.public_key(), sig, kMessage));
}
BENCHMARK(BM_Ed25519Verify)->Unit(benchmark::kMicrosecond);

void per_megabyte(benchmark::State& state) {
    // One round trip counts as 1 MiB, although the data is processed twice, once to seal and once
    // to open. The XChaCha and OpenSSL benchmarks both count this way, so their rates compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}

void BM_XChachaSealOpen(benchmark::State& state) {
    const std::vector<std::uint8_t> plain(1 << 20, 0x42);
    for (auto _ : state) {
        auto sealed = xchacha_seal(kSeed, plain);
        benchmark::DoNotOptimize(xchacha_open(kSeed, *sealed));
    }
    per_megabyte(state);
}
BENCHMARK(BM_XChachaSealOpen);

// The same into buffers kept between messages.
void BM_XChachaSealOpenInto(benchmark::State& state) {
    const std::vector<std::uint8_t> plain(1 << 20, 0x42);
    // Sealing adds kXChaChaOverhead bytes to the message, so the sealed buffer is larger by that
    // much, while the opened one has the plain size. Both are allocated before timing starts.
    std::vector<std::uint8_t> sealed(plain.size() + kXChaChaOverhead), opened(plain.size());
    for (auto _ : state) {
        // The || runs the open only after the seal has succeeded, so a failed seal is never
        // opened.
        if (!xchacha_seal_into(kSeed, plain, sealed) || !xchacha_open_into(kSeed, sealed, opened))
            state.SkipWithError("round trip");
        benchmark::DoNotOptimize(opened.data());
    }
    per_megabyte(state);
}
BENCHMARK(BM_XChachaSealOpenInto);

// OpenSSL's ChaCha20-Poly1305 (12-byte nonce), encrypt and decrypt with the tag checked.
void BM_ChachaSealOpen_Openssl(benchmark::State& state) {
    const std::vector<std::uint8_t> plain(1 << 20, 0x42);
    std::vector<std::uint8_t> sealed(plain.size()), opened(plain.size());
    const unsigned char nonce[12] = {};
    unsigned char tag[16];
    // One context serves every pass: each Init call below sets its direction, key and nonce again,
    // so no allocation of a context is timed.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, kSeed.data(), nonce);
        EVP_EncryptUpdate(ctx, sealed.data(), &n, plain.data(), static_cast<int>(plain.size()));
        // The output offset uses n as left by the update, 1,048,576, before the call overwrites
        // it. A stream cipher has no last block to flush, so nothing is written past the end of
        // the buffer.
        EVP_EncryptFinal_ex(ctx, sealed.data() + n, &n);
        // The tag exists only once the encryption has been finalized, so this must follow the
        // Final call.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
        EVP_DecryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, kSeed.data(), nonce);
        EVP_DecryptUpdate(ctx, opened.data(), &n, sealed.data(), static_cast<int>(sealed.size()));
        // The expected tag has to be set before the final call, which compares it and returns 0 or
        // less on a mismatch.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, tag);
        if (EVP_DecryptFinal_ex(ctx, opened.data() + n, &n) <= 0) state.SkipWithError("tag");
        benchmark::DoNotOptimize(opened.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    per_megabyte(state);
}
BENCHMARK(BM_ChachaSealOpen_Openssl);

void BM_PasswordHash(benchmark::State& state) {
    // The same seven bytes that the argon2 command is given below.
    const std::vector<std::uint8_t> pw = {'h', 'u', 'n', 't', 'e', 'r', '2'};
    for (auto _ : state) benchmark::DoNotOptimize(password_hash(pw));
}
// Wall time, because the lanes run on other threads, whose work the calling thread's CPU time
// would miss.
BENCHMARK(BM_PasswordHash)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Runs a shell command per iteration, timed by the wall clock; skipped without the program.
void command_peer(benchmark::State& state, const char* program, const std::string& command) {
    // The shell's `command -v` exits with a nonzero status when the program is not found, and the
    // redirection hides the path it prints otherwise.
    if (std::system((std::string("command -v ") + program + " >/dev/null").c_str()) != 0) {
        state.SkipWithError("peer program not installed");
        return;
    }
    // The time includes starting a shell and the program, which weighs more the shorter the
    // command runs.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("peer failed");
}

void BM_PasswordHash_Argon2Command(benchmark::State& state) {
    // The option -m 16 means 2^16 KiB, which is 64 MiB, with 3 passes and 4 lanes. The printf
    // sends no newline, which would otherwise become part of the password.
    command_peer(
        state, "argon2",
        "printf hunter2 | argon2 0123456789abcdef -id -t 3 -m 16 -p 4 -l 32 -e >/dev/null");
}
BENCHMARK(BM_PasswordHash_Argon2Command)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// A 64 MiB file in the temporary folder, written once.
const std::string& big_file() {
    // The lambda runs on the first call only. The process id in the name keeps two runs at the
    // same time from sharing a file.
    static const std::string path = [] {
        std::string p = "/tmp/zunt_crypto_bench_" + std::to_string(::getpid());
        std::vector<char> chunk(1 << 20);
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + 7);
        std::ofstream out(p, std::ios::binary);
        for (int i = 0; i < 64; ++i)
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The handler builds the name again instead of using `path`. A capturing lambda cannot be
        // passed to atexit, and the static string is destroyed before this handler runs, because
        // its destructor is registered later, once the initialization is complete.
        std::atexit(
            [] { std::remove(("/tmp/zunt_crypto_bench_" + std::to_string(::getpid())).c_str()); });
        // Leaving the lambda closes the stream, so all 64 MiB are flushed before a caller sees the
        // path.
        return p;
    }();
    return path;
}

void BM_Blake3File(benchmark::State& state) {
    // Fetched before the loop, so writing the file is not timed.
    const std::string& path = big_file();
    std::vector<char> buf(1 << 16);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        Blake3 hasher;
        // The file fills the 64 KiB buffer exactly 1,024 times. The next read gets 0 bytes and
        // ends the loop after a harmless empty update.
        while (in) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            // gcount is the number of bytes really read, so a short last read would not hash stale
            // bytes left in the buffer.
            hasher.update({reinterpret_cast<const std::uint8_t*>(buf.data()),
                           static_cast<std::size_t>(in.gcount())});
        }
        std::array<std::uint8_t, 32> out;
        hasher.finalize(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_Blake3File)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Blake3File_B3sum(benchmark::State& state) {
    // Wall time is needed for the command too, since the hashing happens in a child process. The
    // file is created while the command string is built, even if b3sum turns out not to be
    // installed.
    command_peer(state, "b3sum", "b3sum --num-threads 1 " + big_file() + " >/dev/null");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_Blake3File_B3sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
