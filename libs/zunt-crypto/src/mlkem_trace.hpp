#pragma once
// Internal: the key exchange's steps with a record of every intermediate value, in the order the
// algorithms produce them, so a test can hold each one against published intermediate values.
// The public functions run the same code with no record.

#include <string>
#include <utility>
#include <vector>

#include "mlkem_poly.hpp"
#include "zunt/crypto/mlkem768.hpp"

namespace zunt::crypto::mlkem {

// The published standard, or its draft, which hashed the key seed without the rank; the two differ
// only there. Published known-answer data of the draft still checks every other step.
enum class Variant { Standard, Draft };

struct Trace {
    // (name, text): bytes as lower-case hex; a polynomial's coefficients as "{a, b, ...}", with
    // " = " and its 12-bit packing in hex after it where asked.
    std::vector<std::pair<std::string, std::string>> items;

    void bytes(std::string name, std::span<const std::uint8_t> b);
    // Polynomials each packed with 12 bits per coefficient, one after another.
    void polys(std::string name, std::span<const Poly> p);
    void coefficients(std::string name, const Poly& p, bool with_packing);
};

mlkem768::KeyPair keygen_traced(const mlkem768::Seed& d, const mlkem768::Seed& z, Variant variant,
                                Trace* trace);
Result<mlkem768::Encapsulation> encaps_traced(std::span<const std::uint8_t> ek,
                                              const mlkem768::Seed& m, Trace* trace);
mlkem768::SharedKey decaps_traced(const mlkem768::DecapsKey& dk, const mlkem768::Ciphertext& c,
                                  Trace* trace);

}  // namespace zunt::crypto::mlkem
