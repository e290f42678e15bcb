#pragma once
// A benchmark main that first sets the process up as the program does (the heap keeps large
// freed blocks for reuse instead of handing back fresh, page-faulting memory each time), so a
// figure that allocates megabytes reads as it would in the program.
#include <benchmark/benchmark.h>

#include "runtime/startup.hpp"

#define ZUNT_BENCHMARK_MAIN_WITH_PROGRAM_HEAP()                           \
    int main(int argc, char** argv) {                                     \
        zunt::process_setup();                                            \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                              \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
