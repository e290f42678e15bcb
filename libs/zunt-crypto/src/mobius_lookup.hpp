#pragma once
// Internal: the byte substitution at the heart of the record cipher's walks, out[i] =
// table[a[i] ^ b[i]] ^ c[i], in a wide form for processors with AVX-512 VBMI. There a 256-entry
// table fits four registers and two two-register byte permutes look up 64 bytes at once, where the
// plain loop (kept in the walks, fused with their stores) spends a load and an address per byte.
// The walks ask `mobius_lookup_wide_enabled` once per record.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zunt::crypto::detail {

using LookupTable = std::array<std::uint8_t, 256>;

// Whether the wide form runs: the processor has it and it has not been switched off.
bool mobius_lookup_wide_enabled();
// Switches the wide form off (or back on where the processor has it) and returns the previous
// setting: the tests run the plain walks on processors that have the wide form.
bool set_mobius_lookup_wide(bool on);

// out[i] = table[a[i] ^ b[i]] ^ c[i] for i < m, with c[i] read as 0 when c is null. Only where
// mobius_lookup_wide_enabled() holds.
void mobius_lookup_wide(const LookupTable& table, const std::uint8_t* a, const std::uint8_t* b,
                        const std::uint8_t* c, std::uint8_t* out, std::size_t m);

}  // namespace zunt::crypto::detail
