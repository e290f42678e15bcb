// The cryptographic builtins through the dispatcher: handles count per list, public keys and
// signatures from a fixed seed, verification false for anything unusable, strict key and seed
// texts, counts past the limit, seal and open failures, password hashes, Base64 files, the
// TOTP link's escaping, and hostile arguments (a folder or a device as a path, NaN, 2^32).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>

#include "builtins/family_test.hpp"

namespace zunt {
namespace {

using namespace family_test;

// A case whose script is put together from pieces.
struct Row {
    // An owned string, unlike the `const char*` of the harness's `Case`, because rows splice in
    // `kSeed` or a temporary path.
    std::string body;
    Outcome want;
};

// The quotes are part of the value, so splicing it in gives a script string literal. Its 64 hex
// digits spell the 32 bytes 00 to 1f, the length that both a seed and a sealing key need.
const std::string kSeed = "\"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\"";

TEST(CryptoBuiltins, SignatureCases) {
    const std::string seed = kSeed;
    // Row order matters, because the first row makes the handles that the next ones read. With two
    // Ed25519 pairs, -3 reads as handle 0 (64 digits) and 2.9 as handle 2, which does not exist
    // yet (empty text), so the lengths add up to 64. A key made earlier would change that sum.
    // Lengths count hex digits, two per byte: the ML-DSA-65 signature of 3309 bytes gives 6618,
    // and cutting to 6616 drops exactly one byte.
    const Row cases[] = {
        {"[ed25519_keygen(), ed25519_keygen(), mldsa_keygen(), mldsa87_keygen()]", ok("[0, 1, 0, 0]")},
        {"len(ed25519_public(-3)) + len(ed25519_public(2.9))", ok("64")},
        {"ed25519_sign(5, \"m\")", ok("")},
        {"mldsa_public(\"x\")", err("cannot convert 'x' to number")},
        {"ed25519_keygen_from_seed(\"secret\")", err("seed must be 64 hex digits")},
        {"mldsa_keygen_from_seed(\"\")", err("seed must be 64 hex digits")},
        {"mldsa87_keygen_from_seed(\"00\")", err("seed must be 64 hex digits")},
        {"[len(mldsa_public(mldsa_keygen())), len(mldsa87_public(mldsa87_keygen()))]", ok("[3904, 5184]")},
        // RFC 8032's first key: the seed 9d61... gives the public key d75a...
        {"ed25519_public(ed25519_keygen_from_seed(\" 9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60\\n\"))",
         ok("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")},
        {"do { bind k = ed25519_keygen_from_seed(" + seed + ")\n bind s = ed25519_sign(k, 12)\n"
         "bind r = [ed25519_verify(ed25519_public(k), \"12\", str_upper(s)), ed25519_verify(ed25519_public(k), \"13\", s),"
         " ed25519_verify(\"zz\", \"12\", s), ed25519_verify(ed25519_public(k), \"12\", \"\")]\n r }",
         ok("[true, false, false, false]")},
        {"do { bind a = mldsa_keygen_from_seed(" + seed + ")\n bind b = mldsa_keygen_from_seed(" + seed + ")\n"
         "bind s = mldsa_sign(a, \"hi\")\n"
         "bind r = [a != b, mldsa_public(a) == mldsa_public(b), s == mldsa_sign(b, \"hi\"), len(s),"
         " mldsa_verify(mldsa_public(a), \"hi\", s), mldsa_verify(mldsa_public(a), \"ho\", s),"
         " mldsa_verify(substr(mldsa_public(a), 0, 3902), \"hi\", s),"
         " mldsa_verify(mldsa_public(a), \"hi\", substr(s, 0, 6616)),"
         " mldsa87_verify(mldsa_public(a), \"hi\", s)]\n r }",
         ok("[true, true, true, 6618, true, false, false, false, false]")},
        {"do { bind k = mldsa87_keygen_from_seed(" + seed + ")\n bind s = mldsa87_sign(k, \"\")\n"
         "bind r = [len(s), mldsa87_verify(mldsa87_public(k), \"\", s)]\n r }",
         ok("[9254, true]")},
    };
    Interp st;  // one run: the handles count on from case to case
    for (const Row& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

TEST(CryptoBuiltins, HashSealAndEncodingCases) {
    // Size arguments count bytes and results are hex, so 2.7 becomes 2 bytes and 4 digits, while
    // 16777217 (2^24 + 1) is over the limit and gives the empty text. In the sealing row "héllo"
    // is 6 bytes in UTF-8 and seals to 46 bytes (92 digits), 40 more than the text. Cut to 23
    // bytes it is too short; cut to 24 or 39 it passes the length check and fails authentication
    // instead.
    const Row cases[] = {
        {"hash_hex(\"\")", ok("af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262")},
        {"sha256_hex(\"abc\")", ok("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
        {"[len(shake_hex(\"a\")), len(shake_hex(\"a\", 0)), len(shake_hex(\"a\", -5)),"
         " len(shake_hex(\"a\", 0 / 0)), len(shake_hex(\"a\", 2.7)), len(shake_hex(\"a\", 4294967296)),"
         " len(shake_hex(\"a\", 16777217)), len(random_hex(1 / 0))]",
         ok("[64, 0, 0, 0, 4, 0, 0, 0]")},
        {"shake_hex(\"\", 4)", ok("46b9dd2b")},
        {"shake_hex(\"a\", \"many\")", err("cannot convert 'many' to number")},
        {"[len(random_hex()), random_hex() != random_hex(), len(random_hex(3))]", ok("[32, true, 6]")},
        {"crypto_hash(\"\") == mic_seed()", ok("true")},
        {"crypto_seal(\"secret\", \"m\")", ok("Err(key must be 64 hex digits)")},
        {"crypto_open(\"\", \"00\")", ok("Err(key must be 64 hex digits)")},
        // The nonce's first byte is changed to one it is not (it is random).
        {"do { bind k = " + kSeed + "\n bind s = crypto_seal(k, \"héllo\")\n"
         "bind t = \"ff\"\n if substr(s, 0, 2) == \"ff\" {\n bind t = \"00\"\n }\n"
         "bind r = [len(s), crypto_open(k, s), crypto_seal(k, \"x\") != crypto_seal(k, \"x\"),"
         " crypto_open(k, substr(s, 0, 46)), crypto_open(k, substr(s, 0, 48)), crypto_open(k, substr(s, 0, 78)),"
         " crypto_open(str_upper(k), t + substr(s, 2))]\n r }",
         ok("[92, héllo, true, Err(too short), Err(decryption/auth failed), Err(decryption/auth failed),"
            " Err(decryption/auth failed)]")},
        {"base64_encode(\"ab\")", ok("YWI=")},
        {"totp_uri(\"JBFHX9CSUMMI2IFV\")",
         ok("otpauth://totp/zuntfu:user?secret=JBFHX9CSUMMI2IFV&issuer=zuntfu&algorithm=SHA1&digits=6&period=30")},
        {"totp_uri(\"S#\", \"a&b:c\", \"Acme Co?\")",
         ok("otpauth://totp/Acme%20Co%3F:a%26b%3Ac?secret=S%23&issuer=Acme%20Co%3F&algorithm=SHA1&digits=6&period=30")},
        {"[password_verify(\"pw\", \"abc\"), password_verify(\"pw\", \"$argon2id$v=19$m=99999999,t=1,p=1$c2FsdHNhbHQ$AAAAAAAAAAAAAAAAAAAAAA\")]",
         ok("[false, false]")},
    };
    // Every row gets a fresh run, since none of them relies on a handle made by another.
    for (const Row& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

// A script making keys in a loop stops at the list's limit with a clear error, and the handles
// made before it stay usable.
TEST(CryptoBuiltins, KeyListsStopAtTheirLimit) {
    Interp st;
    // The loop fills handles 0 to 16383 and the call after it is the first one refused. The script
    // spells out the value of `kCryptoKeyLimit`, so a change there must be repeated here and in
    // the message.
    EXPECT_EQ(eval_in(st, "do { bind i = 0\n while i < 16384 {\n ed25519_keygen()\n bind i = i + 1\n }\n"
                          " ed25519_keygen() }"),
              err("too many key pairs (at most 16384)"));
    // Evaluated in the same `st`, because the pairs belong to the run and outlive the failed
    // script. 16383 is the last handle made, and a 64-byte signature gives 128 digits.
    EXPECT_EQ(eval_in(st, "len(ed25519_sign(16383, \"m\"))"), ok("128"));
}

TEST(CryptoBuiltins, PasswordHashVerifies) {
    // Only the length and the 31-character parameter prefix are compared, not the salt and hash
    // after it. Changing the memory, time or lane cost changes this expected text.
    EXPECT_EQ(eval("do { bind h = password_hash(\"hunter2\")\n"
                   "bind r = [len(h), substr(h, 0, 31), password_verify(\"hunter2\", h), password_verify(\"hunter3\", h)]\n r }"),
              ok("[97, $argon2id$v=19$m=65536,t=3,p=4$, true, false]"));
}

TEST(CryptoBuiltins, FilesAndHostilePaths) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zunt_crypto_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    const std::string empty_hash = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";
    // The first row writes the files `b` and `c` that the next two rows hash, so it must stay
    // first. Text up to a comma is dropped before decoding, which is why "x,YWI=" writes "ab" and
    // a bare data prefix writes an empty file. Missing padding and an inner space are refused.
    // `/dev/full` opens but fails on writing, and `/dev/zero` would never reach an end if it were
    // read.
    const Row cases[] = {
        {("[base64_decode_to_file(\"YWI\", \"" + d + "/a\"), base64_decode_to_file(\"x,YWI=\", \"" + d + "/b\"),"
          " base64_decode_to_file(\"\", \"" + d + "/c\"), base64_decode_to_file(\"data:x;base64,\", \"" + d + "/e\"),"
          " base64_decode_to_file(\"YW I=\", \"" + d + "/f\"), base64_decode_to_file(\"YWI=\", \"" + d + "\"),"
          " base64_decode_to_file(\"YWI=\", \"/dev/full\")]"),
         ok("[false, true, true, true, false, false, false]")},
        {("file_hash(\"" + d + "/b\") == hash_hex(\"ab\")"), ok("true")},
        {("file_hash(\"" + d + "/c\")"), ok(empty_hash)},
        {("[file_hash(\"" + d + "/missing\"), file_hash(\"" + d + "\"), file_hash(\"/dev/zero\")]"),
         ok("[, , ]")},
    };
    for (const Row& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
    // Refused Base64 must leave nothing on disk, not even an empty file.
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_FALSE(std::filesystem::exists(dir / "f"));
    EXPECT_EQ(std::filesystem::file_size(dir / "b"), 2u);
    std::filesystem::remove_all(dir);
}

// Both file builtins take the path as given, relative to the working folder, even where the
// module folder holds a file of that name; the write makes its parent folder, a FIFO is no file.
TEST(CryptoBuiltins, FilePathsAreTheWorkingFolders) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zunt_crypto_cwd_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "module");
    std::filesystem::create_directories(dir / "work");
    // The temporary stream closes at the end of the statement, so the file is complete. `q.txt`
    // exists only here, so a hash for it below would mean the module folder had been searched.
    std::ofstream(dir / "module" / "q.txt") << "module";
    // Opening a FIFO for reading normally blocks until a writer appears, so a `file_hash` that
    // skipped the file-kind check could hang here. The assertion comes before the folder change,
    // so its early return leaves the working folder alone.
    ASSERT_EQ(::mkfifo((dir / "work" / "pipe").c_str(), 0600), 0);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir / "work");
    Interp st;
    st.module_folder = (dir / "module").string();
    EXPECT_EQ(eval_in(st, "[file_hash(\"q.txt\"), file_hash(\"pipe\")]"), ok("[, ]"));
    EXPECT_EQ(eval_in(st, "base64_decode_to_file(\"YWI=\", \"new/x.bin\")"), ok("true"));
    EXPECT_EQ(eval_in(st, "file_hash(\"new/x.bin\") == hash_hex(\"ab\")"), ok("true"));
    // The working folder belongs to the whole process, so it is put back before `dir` is removed
    // and before other tests run.
    std::filesystem::current_path(before);
    EXPECT_EQ(std::filesystem::file_size(dir / "work" / "new" / "x.bin"), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "module" / "new"));
    std::filesystem::remove_all(dir);
}

// file_hash against b3sum at the chunk edges and on 16 MiB (many chunks, the many-chunk path).
TEST(CryptoBuiltins, FileHashAgreesWithB3sum) {
    if (std::system("command -v b3sum >/dev/null") != 0) GTEST_SKIP() << "no b3sum";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zunt_b3_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A BLAKE3 chunk is 1024 bytes: 1024 fills exactly one, and 1025 is the smallest input that
    // needs a second.
    for (const std::size_t size : {0u, 1u, 1024u, 1025u, 16u << 20}) {
        const std::string path = (dir / std::to_string(size)).string();
        {
            // The inner block closes the stream, and so flushes it, before b3sum reads the file.
            std::ofstream out(path, std::ios::binary);
            // A period of 251 does not divide the chunk size, so neighbouring chunks differ and
            // mixing up their order would show in the hash.
            for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i % 251));
        }
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("b3sum --no-names '" + path + "'").c_str(), "r"),
                                                pclose);
        char line[80] = {};
        ASSERT_NE(std::fgets(line, sizeof line, p.get()), nullptr);
        // The first 64 characters are the digest; the newline that `fgets` keeps is left out.
        EXPECT_EQ(eval("file_hash(\"" + path + "\")"), ok(std::string(line, 64))) << size;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zunt
