#pragma once
// `ZUNT_WIDE_CLONE` before a function: where the processor has AVX-512 (x86-64-v4), a second copy
// of it built for that level runs instead, picked when the program loads. Sanitizer builds keep
// the one copy (no load-time choice ahead of the sanitizer's start), so their tests run that copy.

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define ZUNT_WIDE_CLONE __attribute__((target_clones("arch=x86-64-v4", "default")))
#else
#define ZUNT_WIDE_CLONE
#endif
