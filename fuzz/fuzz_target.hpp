#pragma once
// The one entry point every fuzz target defines, in the form that libFuzzer, AFL++'s driver and
// our replay driver all call: the whole input as bytes, called once per input in one process, so
// a target keeps no state between calls beyond what the code under test itself keeps. The return
// value is always 0; a fault shows as a crash or a sanitizer report, never as a return value.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
