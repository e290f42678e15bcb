// Password hashes: the PHC strings of the `argon2` command for the same password, salt and costs
// (all three kinds, both versions), the default hash and its verification, associated data read
// from the string, and the reader refusing malformed strings and costs past its limits at once.
#include "zunt/crypto/password.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "test_bytes.hpp"

namespace zunt::crypto {
namespace {

using test_input::bytes_of;

// Runs the command through the shell and gathers its standard output in pieces of up to 511
// characters. A popen that fails leaves p null, so the read loop never starts and the result is
// empty. The exit status is dropped, so callers can only judge by the text.
std::string command_output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p.get()) != nullptr) out += buf;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(Password, SameStringAsTheArgon2Command) {
    // The shell prints where it found the command, so empty output means there is nothing to
    // compare with.
    if (command_output("command -v argon2").empty()) GTEST_SKIP() << "no argon2 command";
    struct Case {
        const char* password;
        const char* salt;
        const char* kind_flag;
        Argon2Kind kind;
        // log_memory is the exponent the command expects: 12 stands for 2^12 = 4096 KiB. length is
        // the hash size in bytes.
        std::uint32_t version, log_memory, passes, lanes, length;
    };
    // Between them the cases cover a password outside ASCII, whose UTF-8 bytes must reach both
    // sides unchanged, the older version 16, an 8-byte salt, which is the shortest read_phc
    // accepts, and hash lengths other than 32.
    const Case cases[] = {
        {"password", "somesaltsomesalt", "-id", Argon2Kind::id, 19, 12, 2, 4, 32},
        {"pässword", "0123456789abcdef", "-i", Argon2Kind::i, 16, 10, 3, 2, 64},
        {"x", "01234567", "-d", Argon2Kind::d, 19, 8, 1, 1, 20},
    };
    for (const Case& c : cases) {
        // printf '%s' adds no newline, which would otherwise be hashed as part of the password.
        // The command names versions by their hex digits, so 16 becomes 10 and 19 becomes 13. The
        // password is put between single quotes and the salt has none, so new cases must keep
        // quotes out of the first and spaces out of the second.
        const std::string want = command_output(fmt::format(
            "printf '%s' '{}' | argon2 {} {} -t {} -m {} -p {} -l {} -v {} -e", c.password, c.salt,
            c.kind_flag, c.passes, c.log_memory, c.lanes, c.length, c.version == 16 ? 10 : 13));
        PhcString phc;
        phc.kind = c.kind;
        phc.version = c.version;
        phc.memory_kib = 1u << c.log_memory;
        phc.passes = c.passes;
        phc.lanes = c.lanes;
        phc.salt = bytes_of(c.salt);
        // Only the size matters here: it is the one place in phc that holds the output length
        // given to the command as -l. The zero bytes are no expected hash.
        phc.hash.resize(c.length);
        const auto ours = password_hash_with(bytes_of(c.password), phc);
        ASSERT_TRUE(ours.has_value()) << ours.error();
        EXPECT_EQ(*ours, want);
        // This is the opposite direction: a string written by the command has to pass read_phc and
        // match when hashed again.
        EXPECT_TRUE(password_verify(bytes_of(c.password), want).has_value()) << want;
        EXPECT_EQ(password_verify(bytes_of("other"), want).error(), "password incorrect");
    }
}

TEST(Password, DefaultHashVerifies) {
    const auto a = password_hash(bytes_of("hunter2"));
    ASSERT_TRUE(a.has_value());
    // 97 is the 31-character prefix checked below, 22 characters for a 16-byte salt, one '$' and
    // 43 characters for a 32-byte hash, both in base64 without padding.
    EXPECT_EQ(a->size(), 97u);
    EXPECT_EQ(a->substr(0, 31), "$argon2id$v=19$m=65536,t=3,p=4$");
    EXPECT_TRUE(password_verify(bytes_of("hunter2"), *a).has_value());
    EXPECT_EQ(password_verify(bytes_of("hunter3"), *a).error(), "password incorrect");
    // A string that cannot be read gets its own message, so callers can tell it from a wrong
    // password.
    EXPECT_EQ(password_verify(bytes_of("hunter2"), "abc").error(), "invalid hash string");
}

TEST(Password, AssociatedDataAndKeyIdAreRead) {
    PhcString phc;
    // Small costs keep the test quick; 64 KiB is still above the floor of 8 KiB for each lane.
    phc.memory_kib = 64;
    phc.passes = 1;
    phc.lanes = 1;
    phc.salt = bytes_of("saltsalt");
    phc.data = bytes_of("context");
    phc.key_id = bytes_of("k1");
    const auto with = password_hash_with(bytes_of("pw"), phc);
    ASSERT_TRUE(with.has_value());
    // keyid has to come before data, the one order read_phc takes. The two bytes of "k1" become
    // the three characters azE, with no '=' after them.
    EXPECT_NE(with->find(",keyid=azE,data=Y29udGV4dA$"), std::string::npos) << *with;
    EXPECT_TRUE(password_verify(bytes_of("pw"), *with).has_value());
    // The same hash without its data no longer matches.
    std::string without = *with;
    // 16 characters are the 6 of ",data=" and the 10 that encode the seven bytes of "context".
    // What remains is still well formed, so the refusal comes from the hash and not from the
    // reader.
    without.erase(without.find(",data="), 16);
    EXPECT_EQ(password_verify(bytes_of("pw"), without).error(), "password incorrect");
    const auto read = read_phc(*with);
    ASSERT_TRUE(read.has_value());
    // Reading and writing again must give the same text, so no field is lost or reordered on the
    // way.
    EXPECT_EQ(write_phc(*read), *with);
}

TEST(Password, ReaderRefusesMalformedAndCostlyStrings) {
    const std::string salt = "c2FsdHNhbHQ", hash = "AAAAAAAAAAAAAAAAAAAAAA";  // 8 and 16 bytes
    const std::string ok = "$argon2id$v=19$m=64,t=1,p=1$" + salt + "$" + hash;
    ASSERT_TRUE(read_phc(ok).has_value());
    // With no v= field the reader takes version 16 and treats the same field as the costs.
    ASSERT_EQ(read_phc("$argon2id$m=64,t=1,p=1$" + salt + "$" + hash)->version, 0x10u);
    // The costs that common hashers write are read: ours, PHP's default, libsodium's moderate
    // level, four times our work, and 32 passes over little memory.
    for (const char* costs : {"m=65536,t=3,p=4", "m=65536,t=4,p=1", "m=262144,t=3,p=1",
                              "m=65536,t=12,p=4", "m=24576,t=32,p=64"})
        EXPECT_TRUE(read_phc(fmt::format("$argon2id$v=19${}${}${}", costs, salt, hash))) << costs;
    // Nearly every entry breaks one rule of an otherwise good string. For example, m=15 with p=2
    // is below 8 * 2 = 16, and the eleven digits of 99999999999 fail on length alone. The last
    // entries sit just past the accepted costs: 262144 * 3, 65536 * 12 and 24576 * 32 all come to
    // 786432, while 65536 * 13 is 851968, and 262145 is one KiB above the largest memory read
    // above.
    const std::string bad[] = {
        "", "$", "abc", "$argon2x$v=19$m=64,t=1,p=1$" + salt + "$" + hash,
        "$argon2id$v=18$m=64,t=1,p=1$" + salt + "$" + hash,
        "$argon2id$v=019$m=64,t=1,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$t=1,m=64,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=64,t=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=064,t=1,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=+64,t=1,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=64,t=0,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=15,t=1,p=2$" + salt + "$" + hash,
        "$argon2id$v=19$m=64,t=1,p=1,x=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=64,t=1,p=1,data=Y29udGV4dA,keyid=azE$" + salt + "$" + hash,
        "$argon2id$v=19$m=64,t=1,p=1$" + salt,
        "$argon2id$v=19$m=64,t=1,p=1$" + salt + "$" + hash + "$",
        "$argon2id$v=19$m=64,t=1,p=1$" + salt + "=$" + hash,
        "$argon2id$v=19$m=64,t=1,p=1$c2FsdA$" + hash,                      // 4-byte salt
        "$argon2id$v=19$m=64,t=1,p=1$" + salt + "$AAAAAAAAAAAAAAAAAAAA",  // 15-byte hash
        "$argon2id$v=19$m=64,t=1,p=1$" + salt + "$" + std::string(1368, 'A'),  // 1,026 bytes
        // Costs past the limits, refused before hashing.
        "$argon2id$v=19$m=1048577,t=1,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=99999999999,t=1,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=64,t=33,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=4096,t=1,p=65$" + salt + "$" + hash,
        // Within each limit alone, but too much work or memory together: a gigabyte for 32
        // passes took some twenty seconds.
        "$argon2id$v=19$m=1048576,t=32,p=64$" + salt + "$" + hash,
        "$argon2id$v=19$m=1048576,t=4,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=262145,t=1,p=1$" + salt + "$" + hash,
        "$argon2id$v=19$m=262144,t=4,p=4$" + salt + "$" + hash,
        "$argon2id$v=19$m=65536,t=13,p=4$" + salt + "$" + hash,
    };
    // The two-second bound covers the whole list. Hashing with the largest costs would break it,
    // so it shows that refusal comes before any such work.
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& s : bad) {
        EXPECT_FALSE(read_phc(s).has_value()) << s;
        EXPECT_EQ(password_verify(bytes_of("pw"), s).error(), "invalid hash string") << s;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace zunt::crypto
