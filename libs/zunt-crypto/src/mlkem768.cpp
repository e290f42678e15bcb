// ML-KEM-768 (k = 3, eta1 = eta2 = 2, du = 10, dv = 4): the inner public-key encryption K-PKE and
// the key encapsulation around it. Secret intermediates (noise, seeds, the decrypted message) are
// wiped before return.
#include <algorithm>
#include <fmt/format.h>

#include "mlkem_trace.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/keccak.hpp"

namespace zunt::crypto::mlkem {

using namespace mlkem768;

namespace {

constexpr std::size_t kK = 3;
constexpr unsigned kDu = 10;
constexpr unsigned kDv = 4;
constexpr std::size_t kPolyBytes = 384;             // 12 bits per coefficient
constexpr std::size_t kVecBytes = kK * kPolyBytes;  // 1,152
constexpr std::size_t kC1Bytes = kK * 32 * kDu;     // 960

using Vec = std::array<Poly, kK>;
using Matrix = std::array<Vec, kK>;  // [row i][column j]

// Overwrites the object's own bytes, so it suits Poly and Vec, which hold their coefficients
// inline; for a type that owns heap memory it would clear only the handle.
template <class T>
void wipe_object(T& v) {
    wipe(std::span(reinterpret_cast<std::uint8_t*>(&v), sizeof v));
}

// The column index goes to the sampler before the row index; swapping them would yield the
// transposed matrix and other keys. The entries come out already in the transform domain, so no
// caller runs ntt on them.
Matrix expand_matrix(std::span<const std::uint8_t, 32> rho) {
    Matrix a;
    for (std::size_t i = 0; i < kK; ++i)
        for (std::size_t j = 0; j < kK; ++j)
            a[i][j] = sample_ntt(rho, static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i));
    return a;
}

// Leaves before the nine polynomials are copied when nothing is traced. The transposed form is
// only a view for the trace; pke_encrypt transposes by swapping its indices instead.
void trace_matrix(Trace* trace, const char* name, const Matrix& a, bool transposed) {
    if (!trace) return;
    std::array<Poly, kK * kK> flat;
    for (std::size_t i = 0; i < kK; ++i)
        for (std::size_t j = 0; j < kK; ++j) flat[i * kK + j] = transposed ? a[j][i] : a[i][j];
    trace->polys(name, flat);
}

void trace_polys(Trace* trace, const char* name, std::span<const Poly> p) {
    if (trace) trace->polys(name, p);
}
void trace_bytes(Trace* trace, const char* name, std::span<const std::uint8_t> b) {
    if (trace) trace->bytes(name, b);
}
void trace_coefficients(Trace* trace, const char* name, const Poly& p, bool with_packing = true) {
    if (trace) trace->coefficients(name, p, with_packing);
}

// Twelve bits hold any coefficient below q = 3329 without loss, so decode_vec gets back exactly
// what was stored. The output needs room for 1,152 bytes.
void encode_vec(const Vec& v, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < kK; ++i)
        byte_encode(v[i], 12, out.subspan(i * kPolyBytes, kPolyBytes));
}

Vec decode_vec(std::span<const std::uint8_t> in) {
    Vec v;
    for (std::size_t i = 0; i < kK; ++i) v[i] = byte_decode(in.subspan(i * kPolyBytes, kPolyBytes), 12);
    return v;
}

// K-PKE.KeyGen(d): writes ekPKE (1,184 bytes) and dkPKE (1,152 bytes).
void pke_keygen(const Seed& d, std::span<std::uint8_t, kEncapsKeySize> ek,
                std::span<std::uint8_t, kVecBytes> dk, Variant variant, Trace* trace) {
    // The published standard hashes d with k; its draft hashed d alone.
    std::array<std::uint8_t, 33> g_in;
    std::copy(d.begin(), d.end(), g_in.begin());
    // The rank byte is written for both variants; the length passed to the hash decides whether it
    // counts.
    g_in[32] = static_cast<std::uint8_t>(kK);
    auto g = sha3_512(std::span(g_in).first(variant == Variant::Draft ? 32 : 33));
    // The first half, rho, is public and ends up in ek; the second half, sigma, seeds the secret
    // noise and is wiped along with g.
    const std::span<const std::uint8_t, 32> rho(g.data(), 32);
    const std::span<const std::uint8_t, 32> sigma(g.data() + 32, 32);
    trace_bytes(trace, "d", d);
    trace_bytes(trace, "ρ", rho);
    trace_bytes(trace, "σ", sigma);

    const Matrix a = expand_matrix(rho);
    trace_coefficients(trace, "A[0, 0]", a[0][0]);
    trace_matrix(trace, "A", a, false);
    Vec s, e;
    std::uint8_t n = 0;
    // One counter runs through both vectors, 0 to 2 for s and 3 to 5 for e, so no two polynomials
    // share a noise stream. Changing the order of the loops would change the key pair a seed
    // gives.
    for (auto& p : s) p = sample_noise(sigma, n++);
    for (auto& p : e) p = sample_noise(sigma, n++);
    trace_coefficients(trace, "s[0]", s[0]);
    trace_polys(trace, "s", s);
    // The transform works in place, so the plain s has to be traced before this step.
    for (auto& p : s) ntt(p);
    trace_coefficients(trace, "NTT(s[0])", s[0]);
    trace_polys(trace, "NTT(s)", s);
    trace_polys(trace, "e", e);
    for (auto& p : e) ntt(p);
    trace_polys(trace, "NTT(e)", e);
    // Starting from e, the loop adds the products on top and leaves t = A * s + e, all in the
    // transform domain. Both t and s are stored in that form, and encryption and decryption use
    // them without another ntt.
    Vec t = e;
    for (std::size_t i = 0; i < kK; ++i)
        for (std::size_t j = 0; j < kK; ++j) multiply_add_ntts(t[i], a[i][j], s[j]);
    trace_polys(trace, "t", t);
    encode_vec(t, ek.first<kVecBytes>());
    std::copy(rho.begin(), rho.end(), ek.begin() + kVecBytes);
    encode_vec(s, dk);
    wipe_object(s);
    wipe_object(e);
    wipe(g);
    wipe(g_in);
}

// K-PKE.Encrypt(ek, m, r), with ek already checked.
void pke_encrypt(std::span<const std::uint8_t> ek, const Seed& m,
                 std::span<const std::uint8_t, 32> r, Ciphertext& c, Trace* trace) {
    const Vec t = decode_vec(ek.first(kVecBytes));
    const std::span<const std::uint8_t, 32> rho(ek.data() + kVecBytes, 32);
    const Matrix a = expand_matrix(rho);
    // Each of the 256 message bits becomes one coefficient, which decompress then spreads to 0 or
    // about q/2, far enough apart to survive the noise.
    Poly mu = byte_decode(m, 1);
    decompress(mu, 1);
    trace_polys(trace, "μ", std::span(&mu, 1));
    trace_matrix(trace, "A^T", a, true);

    Vec y, e1;
    // The same counter scheme as in key generation: 0 to 2 for y, 3 to 5 for e1 and 6 for e2.
    // Everything random here comes from r, so equal inputs give an equal ciphertext, and
    // decaps_traced depends on that.
    std::uint8_t n = 0;
    for (auto& p : y) p = sample_noise(r, n++);
    for (auto& p : e1) p = sample_noise(r, n++);
    Poly e2 = sample_noise(r, n);
    trace_polys(trace, "r", y);
    for (auto& p : y) ntt(p);
    trace_polys(trace, "NTT(r)", y);
    trace_polys(trace, "e1", e1);
    trace_polys(trace, "e2", std::span(&e2, 1));

    // Zeroed because multiply_add_ntts accumulates into it.
    Vec u{};
    for (std::size_t i = 0; i < kK; ++i) {
        // The swapped indices a[j][i] multiply by the transpose of the matrix that key generation
        // used.
        for (std::size_t j = 0; j < kK; ++j) multiply_add_ntts(u[i], a[j][i], y[j]);
        // e1 was never transformed, so the sum has to return to the plain domain before it is
        // added.
        ntt_inverse(u[i]);
        add_to(u[i], e1[i]);
    }
    trace_polys(trace, "u", u);
    trace_coefficients(trace, "u[0]", u[0], false);
    for (std::size_t i = 0; i < kK; ++i) {
        // Compression overwrites u[i], so the uncompressed values are traced above. Each
        // polynomial then packs into 320 bytes, 960 for the three; v follows at that offset with 4
        // bits per coefficient, 128 bytes.
        compress(u[i], kDu);
        byte_encode(u[i], kDu, std::span(c).subspan(i * 32 * kDu, 32 * kDu));
    }
    trace_coefficients(trace, "compress(u[0])", u[0], false);
    trace_bytes(trace, "c1", std::span(c).first(kC1Bytes));

    Poly v{};
    for (std::size_t i = 0; i < kK; ++i) multiply_add_ntts(v, t[i], y[i]);
    ntt_inverse(v);
    add_to(v, e2);
    add_to(v, mu);
    trace_coefficients(trace, "v", v);
    compress(v, kDv);
    trace_coefficients(trace, "compress(v)", v, false);
    byte_encode(v, kDv, std::span(c).subspan(kC1Bytes));
    trace_bytes(trace, "c2", std::span(c).subspan(kC1Bytes));
    trace_bytes(trace, "c", c);
    // y or mu would give away the message to anyone holding the ciphertext and public key, so they
    // are cleared together with the noise.
    wipe_object(y);
    wipe_object(e1);
    wipe_object(e2);
    wipe_object(mu);
}

// K-PKE.Decrypt(dk, c): the 32-byte message.
Seed pke_decrypt(std::span<const std::uint8_t> dk, const Ciphertext& c, Trace* trace) {
    Vec u;
    for (std::size_t i = 0; i < kK; ++i) {
        u[i] = byte_decode(std::span(c).subspan(i * 32 * kDu, 32 * kDu), kDu);
        decompress(u[i], kDu);
    }
    trace_polys(trace, "uᵈ", u);
    Poly v = byte_decode(std::span(c).subspan(kC1Bytes), kDv);
    decompress(v, kDv);
    for (auto& p : u) ntt(p);
    trace_polys(trace, "NTT(uᵈ)", u);
    trace_polys(trace, "vᵈ", std::span(&v, 1));
    // s was stored in transform form by pke_keygen, so only u needed ntt before the product.
    Vec s = decode_vec(dk.first(kVecBytes));
    Poly su{};
    for (std::size_t i = 0; i < kK; ++i) multiply_add_ntts(su, s[i], u[i]);
    ntt_inverse(su);
    Poly w = v;
    // What remains is the spread message plus small noise. Compressing to one bit rounds each
    // coefficient to the nearer of 0 and q/2, modulo q: 90 and 3300 give 0, 1700 gives 1.
    sub_from(w, su);
    trace_polys(trace, "w", std::span(&w, 1));
    compress(w, 1);
    Seed m;
    byte_encode(w, 1, m);
    wipe_object(s);
    wipe_object(su);
    wipe_object(w);
    // The message leaves unwiped; the caller has to clear it, as decaps_traced does.
    return m;
}

// Digits of each coefficient, "{a, b, ...}".
std::string coefficient_text(const Poly& p) {
    std::string out = "{";
    for (std::size_t i = 0; i < kN; ++i) {
        if (i) out += ", ";
        out += fmt::format("{}", p[i]);
    }
    return out + "}";
}

}  // namespace

void Trace::bytes(std::string name, std::span<const std::uint8_t> b) {
    items.emplace_back(std::move(name), hex_encode_bytes(b));
}

// All polynomials go into one hex string, 384 bytes each, so a vector makes a single item.
void Trace::polys(std::string name, std::span<const Poly> p) {
    std::vector<std::uint8_t> out(p.size() * kPolyBytes);
    for (std::size_t i = 0; i < p.size(); ++i)
        byte_encode(p[i], 12, std::span(out).subspan(i * kPolyBytes, kPolyBytes));
    bytes(std::move(name), out);
}

// With packing, the text has the form "{...} = hex", the shape read_pairs in the test leaves
// whole. The compressed polynomials are traced without it.
void Trace::coefficients(std::string name, const Poly& p, bool with_packing) {
    std::string text = coefficient_text(p);
    if (with_packing) {
        std::array<std::uint8_t, kPolyBytes> packed;
        byte_encode(p, 12, packed);
        text += " = " + hex_encode_bytes(packed);
    }
    items.emplace_back(std::move(name), std::move(text));
}

// Builds dk as four parts: the inner secret key at 0, ek at 1152, H(ek) at 2336 and z at 2368,
// 2400 bytes in all. decaps_traced cuts it at the same offsets, so the two must change together.
// The order of the trace calls matters as well, since the test compares items by position.
KeyPair keygen_traced(const Seed& d, const Seed& z, Variant variant, Trace* trace) {
    KeyPair kp;
    pke_keygen(d, kp.ek, std::span(kp.dk).first<kVecBytes>(), variant, trace);
    trace_bytes(trace, "ekPKE", kp.ek);
    trace_bytes(trace, "ek", kp.ek);
    auto out = std::span(kp.dk);
    std::copy(kp.ek.begin(), kp.ek.end(), out.begin() + kVecBytes);
    const auto h = sha3_256(kp.ek);
    std::copy(h.begin(), h.end(), out.begin() + kVecBytes + kEncapsKeySize);
    std::copy(z.begin(), z.end(), out.begin() + kVecBytes + kEncapsKeySize + 32);
    trace_bytes(trace, "z", z);
    trace_bytes(trace, "H(ek)", h);
    trace_bytes(trace, "dk", kp.dk);
    return kp;
}

Result<Encapsulation> encaps_traced(std::span<const std::uint8_t> ek, const Seed& m,
                                    Trace* trace) {
    // Comes first because pke_encrypt takes its slices of ek without checking the length.
    if (!encaps_key_valid(ek)) return fail("invalid encapsulation key");
    std::array<std::uint8_t, 64> g_in;
    // Hashes m together with H(ek), which ties the result to this key. The first 32 bytes of the
    // digest are the shared key and the last 32 the encryption randomness r.
    std::copy(m.begin(), m.end(), g_in.begin());
    const auto h = sha3_256(ek);
    std::copy(h.begin(), h.end(), g_in.begin() + 32);
    auto g = sha3_512(g_in);
    Encapsulation out;
    std::copy(g.begin(), g.begin() + 32, out.key.begin());
    trace_bytes(trace, "m", m);
    trace_bytes(trace, "K", out.key);
    trace_bytes(trace, "r", std::span(g).subspan(32));
    pke_encrypt(ek, m, std::span<const std::uint8_t, 32>(g.data() + 32, 32), out.c, trace);
    wipe(g);
    wipe(g_in);
    return out;
}

SharedKey decaps_traced(const DecapsKey& dk, const Ciphertext& c, Trace* trace) {
    const auto dk_pke = std::span(dk).first(kVecBytes);
    const auto ek_pke = std::span(dk).subspan(kVecBytes, kEncapsKeySize);
    const auto h = std::span(dk).subspan(kVecBytes + kEncapsKeySize, 32);
    const auto z = std::span(dk).subspan(kVecBytes + kEncapsKeySize + 32, 32);

    Seed m = pke_decrypt(dk_pke, c, trace);
    std::array<std::uint8_t, 64> g_in;
    std::copy(m.begin(), m.end(), g_in.begin());
    std::copy(h.begin(), h.end(), g_in.begin() + 32);
    auto g = sha3_512(g_in);

    // The rejection key, SHAKE256 of z and c, is computed on every call, before the comparison, so
    // a good ciphertext and a bad one take the same steps.
    SharedKey rejected;
    Shake256 j;
    j.absorb(z);
    j.absorb(c);
    j.squeeze(rejected);
    trace_bytes(trace, "KBar", rejected);

    Ciphertext again;
    // Encrypts the recovered message again with the randomness derived from it; only a ciphertext
    // formed that way can match. The null trace keeps the 14 items of a second encryption out of
    // the list.
    pke_encrypt(ek_pke, m, std::span<const std::uint8_t, 32>(g.data() + 32, 32), again, nullptr);
    // Every byte is compared, and the key chosen by a mask.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < c.size(); ++i) diff |= static_cast<std::uint8_t>(c[i] ^ again[i]);
    // diff = 0 gives 255 >> 8 = 0, and subtracting 1 sets all bits of keep; diff = 1 gives 256 >>
    // 8 = 1 and diff = 255 gives 510 >> 8 = 1, both leaving keep = 0.
    const auto keep = static_cast<std::uint8_t>((static_cast<unsigned>(diff) + 0xFFu) >> 8) - 1u;
    SharedKey out;
    // A mismatch is not reported: the caller gets the rejection key, which simply differs from the
    // sender's.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>((g[i] & keep) | (rejected[i] & ~keep));
    wipe(m);
    wipe(g);
    wipe(g_in);
    wipe(rejected);
    return out;
}

}  // namespace zunt::crypto::mlkem

namespace zunt::crypto::mlkem768 {

KeyPair keygen(const Seed& d, const Seed& z) {
    return mlkem::keygen_traced(d, z, mlkem::Variant::Standard, nullptr);
}

// The length is tested first because the loop reads up to byte 1151. The last 32 bytes are the
// matrix seed, for which every value is allowed.
bool encaps_key_valid(std::span<const std::uint8_t> ek) {
    if (ek.size() != kEncapsKeySize) return false;
    // Two 12-bit values per three bytes; each must be below q.
    for (std::size_t p = 0; p < 1152; p += 3) {
        // The bytes 00 0D 00 give d1 = 0xD00 = 3328, the largest value accepted; 01 0D 00 gives
        // 3329 = q and is refused.
        const unsigned d1 = ek[p] | ((ek[p + 1] & 15u) << 8);
        const unsigned d2 = (ek[p + 1] >> 4) | (unsigned{ek[p + 2]} << 4);
        if (d1 >= mlkem::kQ || d2 >= mlkem::kQ) return false;
    }
    return true;
}

Result<Encapsulation> encaps(std::span<const std::uint8_t> ek, const Seed& m) {
    return mlkem::encaps_traced(ek, m, nullptr);
}

SharedKey decaps(const DecapsKey& dk, const Ciphertext& c) {
    return mlkem::decaps_traced(dk, c, nullptr);
}

}  // namespace zunt::crypto::mlkem768
