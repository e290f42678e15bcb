#include "platform/dynlib/lazy_binding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// Stubs of the C library's and the maths library's own functions under names of our own, so
// that each call goes through a stub and can be checked against the direct call.
// clang-format off
asm(ZUNT_LAZY_LIBRARY(lazy_test_libc, "libc.so.6")
    ZUNT_LAZY_FUNCTION_AS(lazy_test_libc, zunt_lazy_test_snprintf, snprintf)
    ZUNT_LAZY_FUNCTION_AS(lazy_test_libc, zunt_lazy_test_labs, labs)
    ZUNT_LAZY_FUNCTION_AS(lazy_test_libc, zunt_lazy_test_missing, zunt_no_such_symbol)
    ZUNT_LAZY_LIBRARY(lazy_test_libm, "libm.so.6")
    ZUNT_LAZY_FUNCTION_AS(lazy_test_libm, zunt_lazy_test_fma, fma)
    ZUNT_LAZY_LIBRARY(lazy_test_none, "libzunt-none.so.0")
    ZUNT_LAZY_FUNCTION_AS(lazy_test_none, zunt_lazy_test_absent, labs));
// clang-format on

extern "C" {
int zunt_lazy_test_snprintf(char*, std::size_t, const char*, ...);
long zunt_lazy_test_labs(long);
long zunt_lazy_test_missing(long);
double zunt_lazy_test_fma(double, double, double);
long zunt_lazy_test_absent(long);
}

namespace {

// Every argument register and the stack carry something: six integer ones, then integers on the
// stack, nine doubles (one past the eight vector registers) and the vector count of a variadic
// call. The first call binds, the second jumps through the bound slot.
TEST(LazyBinding, StubsPassEveryArgumentWhenBindingAndAfter) {
    const char* format = "%d %d %d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %ld %s";
    char want[256];
    std::snprintf(want, sizeof want, format, 1, -2, 3, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5,
                  9L, "end");
    for (int call = 0; call < 2; ++call) {
        char got[256] = {};
        const int n = zunt_lazy_test_snprintf(got, sizeof got, format, 1, -2, 3, 0.5, 1.5, 2.5, 3.5,
                                              4.5, 5.5, 6.5, 7.5, 8.5, 9L, "end");
        EXPECT_EQ(std::string(got), want) << call;
        EXPECT_EQ(n, static_cast<int>(std::string(want).size()));
    }
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(zunt_lazy_test_fma(0.1, 10.0, -1.0), std::fma(0.1, 10.0, -1.0)) << call;
    }
}

TEST(LazyBinding, ThreadsBindingTheSameStubAtOnceAllGetTheFunction) {
    std::vector<std::thread> threads;
    std::vector<long> got(8);
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i] { got[i] = zunt_lazy_test_labs(-static_cast<long>(i)); });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], static_cast<long>(i));
}

TEST(LazyBindingDeathTest, MissingLibraryOrSymbolEndsTheProcessNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(zunt_lazy_test_absent(1), "cannot load libzunt-none\\.so\\.0: ");
    EXPECT_DEATH(zunt_lazy_test_missing(1), "cannot bind zunt_no_such_symbol: ");
}

}  // namespace
