// The libsodium primitives: Ed25519 against RFC 8032's tests 1-3 and against `openssl pkeyutl`
// both ways, XChaCha20-Poly1305's published vector and the seal/open failures by length and by
// damage, SHA-256 against its standard answers and python3's hashlib.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "test_bytes.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/ed25519.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/random_source.hpp"
#include "zunt/crypto/sha256.hpp"
#include "zunt/crypto/xchacha.hpp"

namespace zunt::crypto {
namespace {

using test_input::bytes_of;

// Fewer than 64 hex digits leave zeros at the end. More must not be passed, because the copy has
// no bound of its own.
std::array<std::uint8_t, 32> key_of(std::string_view hex) {
    std::array<std::uint8_t, 32> k{};
    const auto bytes = hex_decode(hex);
    std::copy(bytes.begin(), bytes.end(), k.begin());
    return k;
}

struct RfcCase {
    const char* seed;
    const char* public_key;
    const char* message;
    const char* signature;
};
// The messages are zero, one and two bytes long, so signing nothing is covered too.
constexpr RfcCase kRfc8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
     "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519, Rfc8032Tests) {
    for (const RfcCase& c : kRfc8032) {
        const Ed25519KeyPair pair(key_of(c.seed));
        // The public key is checked first, because it goes into the signature: a wrong one would
        // make the next comparison fail as well.
        EXPECT_EQ(hex_encode_bytes(pair.public_key()), c.public_key);
        const auto msg = hex_decode(c.message);
        const auto sig = pair.sign(msg);
        EXPECT_EQ(hex_encode_bytes(sig), c.signature);
        EXPECT_EQ(ed25519_verify(pair.public_key(), sig, msg), Ed25519Verdict::verified);
        auto bad = sig;
        // S fills the last 32 bytes with its lowest byte first, so this flip adds 2^252. In the
        // first case the top byte goes from 0x0b to 0x1b, above the 0x10 that tops the group
        // order.
        bad[63] ^= 0x10;  // S no longer canonical or no longer right
        EXPECT_EQ(ed25519_verify(pair.public_key(), bad, msg), Ed25519Verdict::not_verified);
        // One byte missing from the key, then from the signature, must be reported as unusable and
        // not as a failed check.
        EXPECT_EQ(ed25519_verify(std::span(pair.public_key()).first(31), sig, msg),
                  Ed25519Verdict::unusable);
        EXPECT_EQ(ed25519_verify(pair.public_key(), std::span(sig).first(63), msg),
                  Ed25519Verdict::unusable);
    }
    // The identity point as a key has small order and is refused.
    std::array<std::uint8_t, 32> identity{};
    // A point is encoded by its y coordinate, lowest byte first. The identity has y = 1 and x = 0,
    // hence a one followed by zeros.
    identity[0] = 1;
    const auto sig = Ed25519KeyPair(key_of(kRfc8032[0].seed)).sign({});
    EXPECT_EQ(ed25519_verify(identity, sig, {}), Ed25519Verdict::not_verified);
}

// Runs a command; true when it exits with 0.
bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before openssl opens it.
void write_file(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stream buffer iterators take every byte as it is, including those that look like white space. A
// file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Ed25519, AgreesWithOpensslBothWays) {
    if (!run("openssl version >/dev/null")) GTEST_SKIP() << "no openssl command";
    std::string dir_template = (std::filesystem::temp_directory_path() / "ed25519XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string itself, so the path can be used only
    // after this call.
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    const std::filesystem::path dir = dir_template;
    const std::string d = dir.string();
    // Makes the seeds and messages the same on each run. The scope is declared after the stream
    // and so ends before it, as it keeps a pointer to it.
    SeededRandom stream("ed25519 interop");
    RandomSeedScope scope(stream);
    // openssl refuses an empty input here; RFC 8032's first test covers it.
    for (const std::size_t length : {1u, 2u, 1000u}) {
        std::array<std::uint8_t, 32> seed;
        std::vector<std::uint8_t> msg(length);
        random_bytes(seed);
        random_bytes(msg);
        const Ed25519KeyPair pair(seed);
        // PKCS #8 and SubjectPublicKeyInfo wrappings of the raw keys.
        std::vector<std::uint8_t> key = hex_decode("302e020100300506032b657004220420");
        std::vector<std::uint8_t> pub = hex_decode("302a300506032b6570032100");
        // The headers must come first and already count the raw key. 0x2e is 46, the 14 header
        // bytes after it plus the 32 of the seed; 0x2a is 42, which is 10 plus 32.
        key.insert(key.end(), seed.begin(), seed.end());
        pub.insert(pub.end(), pair.public_key().begin(), pair.public_key().end());
        write_file(dir / "key.der", key);
        write_file(dir / "pub.der", pub);
        write_file(dir / "msg", msg);
        const auto ours = pair.sign(msg);
        write_file(dir / "ours.sig", ours);
        // -rawin passes the message itself and not a digest, because Ed25519 does its own hashing.
        EXPECT_TRUE(run(fmt::format("openssl pkeyutl -verify -pubin -inkey '{0}/pub.der' -keyform DER "
                                    "-rawin -in '{0}/msg' -sigfile '{0}/ours.sig' >/dev/null",
                                    d)))
            << length;
        // This has to stop the test on failure: in a later round the theirs.sig of the round
        // before would still be there to be read.
        ASSERT_TRUE(run(fmt::format("openssl pkeyutl -sign -inkey '{0}/key.der' -keyform DER -rawin "
                                    "-in '{0}/msg' -out '{0}/theirs.sig'",
                                    d)));
        const auto theirs = read_file(dir / "theirs.sig");
        // Ed25519 signatures use no randomness, so the two must be equal byte for byte, not merely
        // both valid.
        EXPECT_EQ(hex_encode_bytes(theirs), hex_encode_bytes(ours));
        EXPECT_EQ(ed25519_verify(pair.public_key(), theirs, msg), Ed25519Verdict::verified);
    }
    std::filesystem::remove_all(dir);
}

TEST(XChacha, PublishedVector) {
    // libsodium's construction is the one of the XChaCha20-Poly1305 draft (its appendix A.3.1).
    const auto key = key_of("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const auto nonce = hex_decode("404142434445464748494a4b4c4d4e4f5051525354555657");
    const auto aad = hex_decode("50515253c0c1c2c3c4c5c6c7");
    const auto plain = bytes_of(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
        "future, sunscreen would be it.");
    // The test calls libsodium directly and so has to start it itself. A second start returns 1,
    // which is why anything from 0 up is accepted.
    ASSERT_GE(sodium_init(), 0);
    // The cipher text is as long as the plain text, with the 16-byte tag behind it.
    std::vector<std::uint8_t> out(plain.size() + 16);
    unsigned long long n = 0;
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &n, plain.data(), plain.size(),
                                                         aad.data(), aad.size(), nullptr,
                                                         nonce.data(), key.data()),
              0);
    // The last 32 hex digits are the tag; those before it are the cipher text.
    EXPECT_EQ(hex_encode_bytes(out),
              "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa644"
              "0bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e"
              "3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f615c68b13b52e"
              "c0875924c1c7987947deafd8780acf49");
}

// Hands out a fixed nonce, so a seal can be compared with libsodium's for the same nonce.
class FixedNonce : public ByteSource {
  public:
    explicit FixedNonce(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void fill(std::span<std::uint8_t> out) override {
        // Starts again from the first byte if more is asked for than is held. A 24-byte request
        // gets exactly the nonce. The bytes must not be empty, or the remainder would divide by
        // zero.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = bytes_[i % bytes_.size()];
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

TEST(XChacha, SealGivesLibsodiumsBytes) {
    // The bulk cipher may come from another library; the sealed bytes must not change with it.
    const auto key = key_of("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const auto nonce = hex_decode("404142434445464748494a4b4c4d4e4f5051525354555657");
    ASSERT_GE(sodium_init(), 0);
    // ChaCha20 works in blocks of 64 bytes, so 63 and 64 sit at the edge of one block, and 100000
    // runs over many.
    for (const std::size_t length : {0u, 1u, 63u, 64u, 1000u, 100000u}) {
        std::vector<std::uint8_t> plain(length);
        // Gives 3, 10, 17 and so on, wrapping at 256: i = 37 makes 262, stored as 6. Mixed up or
        // repeated blocks would therefore show.
        for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
        std::vector<std::uint8_t> theirs(length + 16);
        unsigned long long n = 0;
        // No associated data is given here, so equal bytes also show that xchacha_seal adds none.
        ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(theirs.data(), &n, plain.data(),
                                                             plain.size(), nullptr, 0, nullptr,
                                                             nonce.data(), key.data()),
                  0);
        FixedNonce source(nonce);
        const auto ours = xchacha_seal(key, plain, source).value();
        // The 40 extra bytes are the 24-byte nonce in front and the 16-byte tag at the end. The
        // comparison with libsodium's output therefore begins at offset 24.
        ASSERT_EQ(ours.size(), length + 40);
        EXPECT_TRUE(std::equal(nonce.begin(), nonce.end(), ours.begin())) << length;
        EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.begin() + 24)) << length;
        EXPECT_EQ(xchacha_open(key, ours).value(), plain) << length;
    }
}

TEST(XChacha, SealOpensAndEveryDamageFails) {
    const auto key = key_of("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    for (const std::size_t length : {0u, 1u, 1000u}) {
        const std::vector<std::uint8_t> plain(length, 0x5a);
        const auto sealed = xchacha_seal(key, plain);
        ASSERT_TRUE(sealed.has_value());
        ASSERT_EQ(sealed->size(), length + 40);
        EXPECT_EQ(xchacha_open(key, *sealed).value(), plain);
        EXPECT_NE(*sealed, xchacha_seal(key, plain).value());  // a fresh nonce each time
        // These are the first and last bytes of the nonce, the first byte after it and the last
        // byte of the tag. For an empty plain text, offset 24 is already the tag's first byte.
        for (const std::size_t at : {std::size_t{0}, std::size_t{23}, std::size_t{24}, sealed->size() - 1}) {
            std::vector<std::uint8_t> bad = *sealed;
            bad[at] ^= 1;
            EXPECT_EQ(xchacha_open(key, bad).error(), "decryption/auth failed") << at;
        }
        // A key that differs in one bit must fail with the same message as damaged data.
        auto other = key;
        other[31] ^= 1;
        EXPECT_EQ(xchacha_open(other, *sealed).error(), "decryption/auth failed");
    }
    const std::vector<std::uint8_t> zeros(40, 0);
    // Below 24 bytes there is no whole nonce, which is "too short". From 24 to 39 the nonce is
    // there but the tag cannot be whole, and this already counts as failed authentication. At 40
    // both fit, but the zero tag is wrong.
    const std::pair<std::size_t, const char*> by_length[] = {
        {0, "too short"}, {23, "too short"}, {24, "decryption/auth failed"},
        {39, "decryption/auth failed"}, {40, "decryption/auth failed"}};
    for (const auto& [n, want] : by_length)
        EXPECT_EQ(xchacha_open(key, std::span(zeros).first(n)).error(), want) << n;
}

TEST(Sha256, StandardAnswersAndHashlib) {
    EXPECT_EQ(hex_encode_bytes(sha256({})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex_encode_bytes(sha256(bytes_of("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The lengths surround SHA-256's padding limit: 55 bytes plus one marker byte and an 8-byte
    // length fill exactly one 64-byte block, while 56 needs a second. The bytes count from 0 to
    // 250 and start again, which test_input::pattern has to match.
    std::unique_ptr<FILE, int (*)(FILE*)> py(
        popen("python3 -c \"import hashlib\nfor n in (55, 56, 63, 64, 65, 1000): "
              "print(hashlib.sha256(bytes(i % 251 for i in range(n))).hexdigest())\" 2>/dev/null",
              "r"),
        pclose);
    ASSERT_NE(py, nullptr);
    // Room for 64 hex digits, the newline and the closing zero.
    char line[80];
    // The lengths must be in the same order as in the python3 command, since each round reads just
    // the next line.
    for (const std::size_t n : {55u, 56u, 63u, 64u, 65u, 1000u}) {
        // popen succeeds once the shell starts, so a missing python3 shows only here, as the end
        // of the output.
        ASSERT_NE(std::fgets(line, sizeof line, py.get()), nullptr) << "python3 gave no answer";
        // Taking 64 characters leaves the newline out of the comparison.
        EXPECT_EQ(hex_encode_bytes(sha256(test_input::pattern(n))), std::string(line, 64)) << n;
    }
}

}  // namespace
}  // namespace zunt::crypto
