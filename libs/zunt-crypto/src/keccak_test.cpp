// SHA3 and SHAKE against NIST's example answers, against Python's hashlib run over many lengths
// on both sides of each rate, and squeezed or absorbed in steps against one call.
#include "zunt/crypto/keccak.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_bytes.hpp"
#include "zunt/crypto/domain_hash.hpp"

namespace zunt::crypto {
namespace {

using test_input::pattern;

// Checks the one-shot hashes against fixed hex answers and a Python run, and the incremental
// interface against the one-shot results. Inputs come mostly from pattern(n), which has to produce
// the bytes i % 251 that the Python script builds for itself. Digests are compared as hex where
// the expected value is text and as raw bytes where both sides are computed here. The Python
// comparison skips itself when the interpreter gives no output, so the fixed answers are what hold
// on such a machine.
std::string shake_hex(bool wide, std::span<const std::uint8_t> data, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    if (wide) {
        shake256(data, out);
    } else {
        shake128(data, out);
    }
    return hex_encode_bytes(out);
}

TEST(Keccak, KnownAnswers) {
    const std::string abc = "abc";
    const std::vector<std::uint8_t> abc_bytes(abc.begin(), abc.end());
    // 200 bytes are more than the 136-byte rate of SHA3-256 and SHAKE256, so one full block is
    // permuted and 64 bytes remain to be padded.
    const std::vector<std::uint8_t> a3(200, 0xa3);
    struct Case {
        const char* what;
        std::string got;
        const char* want;
    };
    const Case cases[] = {
        {"sha3-256 empty", hex_encode_bytes(sha3_256({})),
         "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {"sha3-256 abc", hex_encode_bytes(sha3_256(abc_bytes)),
         "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {"sha3-256 200 x a3", hex_encode_bytes(sha3_256(a3)),
         "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787"},
        {"sha3-512 abc", hex_encode_bytes(sha3_512(abc_bytes)),
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec5764"
         "7e3"
         "934057340b4cf408d5a56592f8274eec53f0"},
        {"shake128 empty", shake_hex(false, {}, 32),
         "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26"},
        {"shake256 empty", shake_hex(true, {}, 64),
         "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762fd75dc4ddd8c0f200cb05019d6"
         "7b"
         "592f6fc821c49479ab48640292eacb3b7c4be"},
        {"shake256 200 x a3", shake_hex(true, a3, 32),
         "cd8a920ed141aa0407a22d59288652e9d9f1a7ee0c1e7c1ca699424da84a904d"},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the label tells which one
    // failed.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Keccak, SqueezedInStepsEqualsOneRead) {
    // Splits that end exactly on, just before and just after the 168- and 136-byte rates.
    const std::vector<std::vector<std::size_t>> splits = {
        {1, 1, 1, 597}, {167, 1, 432}, {168, 432},
        {169, 431},     {135, 2, 463}, {136, 136, 328},
        {0, 600},       {300, 0, 300}, {7, 13, 29, 200, 351},
    };
    const auto input = pattern(50);
    for (const bool wide : {false, true}) {
        // 600 bytes cover three whole blocks at rate 168 and four at 136. Each split adds up to
        // 600 as well; a shorter one would leave zeros at the end of stepped and fail.
        std::vector<std::uint8_t> whole(600);
        if (wide) {
            shake256(input, whole);
        } else {
            shake128(input, whole);
        }
        for (const auto& split : splits) {
            std::unique_ptr<KeccakSponge> s;
            if (wide) {
                s = std::make_unique<Shake256>();
            } else {
                s = std::make_unique<Shake128>();
            }
            s->absorb(input);
            std::vector<std::uint8_t> stepped(600);
            std::size_t at = 0;
            for (const std::size_t n : split) {
                // A zero-length read must not move the stream, though as the first read, in {0,
                // 600}, it already applies the padding.
                s->squeeze(std::span(stepped).subspan(at, n));
                at += n;
            }
            EXPECT_EQ(stepped, whole) << "wide " << wide << " first read " << split[0];
        }
    }
}

TEST(Keccak, AbsorbedInStepsEqualsOneCall) {
    const auto input = pattern(700);
    const auto whole = sha3_256(input);
    // Step 8 stays on lane boundaries, 7 and 9 drift off them, and 135 to 137 end around the
    // 136-byte rate. Step 699 leaves a last piece of one byte.
    for (const std::size_t step : {1U, 3U, 7U, 8U, 9U, 135U, 136U, 137U, 699U}) {
        Sha3_256 h;
        for (std::size_t at = 0; at < input.size(); at += step) {
            h.update(std::span(input).subspan(at, std::min(step, input.size() - at)));
        }
        EXPECT_EQ(h.finish(), whole) << "step " << step;
    }
}

TEST(Keccak, ResetStartsAgain) {
    Shake128 s;
    s.absorb(pattern(10));
    std::vector<std::uint8_t> junk(5);
    // Five bytes leave the sponge squeezing, in the middle of a lane, so reset() has the lanes,
    // the position and the phase to clear. The result must then be the SHAKE128 answer for empty
    // input.
    s.squeeze(junk);
    s.reset();
    std::vector<std::uint8_t> got(32);
    s.squeeze(got);
    EXPECT_EQ(hex_encode_bytes(got),
              "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26");
}

// Python's hashlib as a second implementation, run at test time over lengths around each rate.
TEST(Keccak, AgreesWithPythonHashlib) {
    // These sit around one block of 72, 136 and 168 bytes, and around two blocks of 136 (272) and
    // of 168 (336).
    const std::vector<std::size_t> lengths = {0,   1,   71,  72,  73,  135, 136, 137, 167,
                                              168, 169, 271, 272, 273, 336, 337, 1000};
    std::string list;
    for (const std::size_t n : lengths) list += std::to_string(n) + ",";
    // The \n escapes become real line breaks inside the quoted script, and Python accepts the
    // trailing comma in the list. The SHAKE outputs are n + 1 bytes long so that length 0 still
    // prints a field; an empty one would shift the columns read below.
    const std::string command =
        "python3 -c \"import hashlib\nfor n in [" + list +
        "]:\n d=bytes(i%251 for i in range(n))\n print(hashlib.sha3_256(d).hexdigest(), "
        "hashlib.sha3_512(d).hexdigest(), hashlib.shake_128(d).hexdigest(n+1), "
        "hashlib.shake_256(d).hexdigest(n+1))\" 2>/dev/null";
    // popen starts a shell, so it succeeds even without python3. That case shows up as empty text,
    // with the shell's message sent to /dev/null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) GTEST_SKIP() << "cannot run python3";
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        text.append(buffer, n);
    std::istringstream lines(text);
    std::size_t checked = 0;
    for (const std::size_t n : lengths) {
        std::string want256, want512, want_s128, want_s256;
        // A missing or cut-off line ends the loop. No lines at all counts as a skip below, while a
        // partial run fails the count check.
        if (!(lines >> want256 >> want512 >> want_s128 >> want_s256)) break;
        const auto d = pattern(n);
        EXPECT_EQ(hex_encode_bytes(sha3_256(d)), want256) << n;
        EXPECT_EQ(hex_encode_bytes(sha3_512(d)), want512) << n;
        EXPECT_EQ(shake_hex(false, d, n + 1), want_s128) << n;
        EXPECT_EQ(shake_hex(true, d, n + 1), want_s256) << n;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "python3 with hashlib not available";
    EXPECT_EQ(checked, lengths.size());
}

}  // namespace
}  // namespace zunt::crypto
