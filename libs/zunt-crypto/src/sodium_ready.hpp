#pragma once
// Internal: libsodium must be initialised once before its first use; every file that calls it
// goes through here first. A library that cannot initialise is a broken invariant.

namespace zunt::crypto {

void sodium_ready();

}  // namespace zunt::crypto
