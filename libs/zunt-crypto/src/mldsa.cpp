// ML-DSA (FIPS 204): key generation from a seed, deterministic signing and verification, with
// the byte encodings of keys and signatures. The ring arithmetic is in mldsa_field.cpp.
#include "zunt/crypto/mldsa.hpp"

#include <algorithm>
#include <initializer_list>

#include "mldsa_field.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/keccak.hpp"
#include "zunt/crypto/random_source.hpp"

namespace zunt::crypto {

namespace {

using namespace mldsa;
using Bytes = std::span<const std::uint8_t>;

// Builds keys, signatures and the verifier's check from polynomials held in Vec, whose eight slots
// are used only up to p.k or p.l. Key generation expands a seed into the matrix and the short
// secrets, computes t = A * s1 + s2 and packs the parts. Signing unpacks them and retries with
// fresh masks until the response and hints meet their bounds. Verification rebuilds the high bits
// of the commitment from the signature and the public key and compares the challenge hash.
// Products are taken between transformed polynomials, so ntt() comes before them and inverse_ntt()
// after.
struct Params {
    // The matrix has k rows and l columns. beta is tau * eta, 49 * 4 = 196 or 60 * 2 = 120: the
    // largest coefficient the challenge times a secret polynomial can have.
    int k, l, eta, tau, beta;
    std::int32_t gamma1;
    // eta_bits must hold the 2 * eta + 1 values of a secret coefficient: 9 values need 4 bits, 5
    // values need 3.
    int omega, ctilde_bytes, eta_bits;
    MlDsaSizes sizes;
};

constexpr int kGamma1Bits = 20;  // a coefficient of z or y, packed
constexpr std::int32_t kGamma1 = 1 << 19;

// The sizes follow from the other fields. For this level the public key is 32 + 6 * 320 = 1952,
// the secret key 128 + 11 * 128 + 6 * 416 = 4032 and the signature 48 + 5 * 640 + 55 + 6 = 3309. A
// changed parameter needs them worked out again.
constexpr Params kParams65{6, 5, 4, 49, 196, kGamma1, 55, 48, 4, {1952, 4032, 3309}};
constexpr Params kParams87{8, 7, 2, 60, 120, kGamma1, 75, 64, 3, {2592, 4896, 4627}};

const Params& params_of(MlDsaLevel level) {
    return level == MlDsaLevel::k65 ? kParams65 : kParams87;
}

using Vec = std::array<Poly, 8>;

// Overwrites the object's own bytes, so it suits arrays such as Poly and Vec. On a std::vector it
// would destroy the pointers and leave the heap data.
template <typename T>
void wipe_object(T& value) {
    wipe(std::span(reinterpret_cast<std::uint8_t*>(&value), sizeof value));
}

// SHAKE256 of the joined pieces, `out.size()` bytes.
void h(std::initializer_list<Bytes> pieces, std::span<std::uint8_t> out) {
    Shake256 xof;
    // The pieces run together with no separator or length, so in the calls here a message, whose
    // length is free, comes last.
    for (const Bytes piece : pieces) xof.absorb(piece);
    xof.squeeze(out);
}

// 256 values of `bits` bits each, least significant bit first; value = offset - coefficient
// (or the coefficient itself when `offset` is 0).
void pack(const Poly& p, int bits, std::int32_t offset, std::uint8_t* out) {
    std::uint64_t acc = 0;
    int have = 0;
    for (const std::int32_t c : p) {
        // The offset makes signed coefficients non-negative: with eta 4, -4 is stored as 8 and 4
        // as 0. The result must fit in `bits`, or it would spill into the next value.
        const auto v = static_cast<std::uint32_t>(offset == 0 ? c : offset - c);
        acc |= std::uint64_t{v} << have;
        // 256 values fill exactly 32 * bits bytes, so nothing is left in acc at the end and no
        // flush is needed.
        for (have += bits; have >= 8; have -= 8, acc >>= 8) *out++ = static_cast<std::uint8_t>(acc);
    }
}

// Reads 32 * bits bytes and undoes pack() with the same bits and offset. It does no range check: a
// 20-bit field of 0 gives gamma1 itself, which the verifier's norm test then turns down.
void unpack(const std::uint8_t* in, int bits, std::int32_t offset, Poly& p) {
    std::uint64_t acc = 0;
    int have = 0;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    for (auto& c : p) {
        for (; have < bits; have += 8) acc |= std::uint64_t{*in++} << have;
        const auto v = static_cast<std::int32_t>(acc & mask);
        c = offset == 0 ? v : offset - v;
        acc >>= bits;
        have -= bits;
    }
}

void rej_ntt_poly(const std::uint8_t (&seed)[34], Poly& a) {
    Shake128 xof;
    xof.absorb(seed);
    // One SHAKE128 block is 56 whole three-byte candidates, so none straddles two reads.
    std::array<std::uint8_t, 168> buf;
    for (int n = 0; n < kN;) {
        xof.squeeze(buf);
        for (std::size_t i = 0; i < buf.size() && n < kN; i += 3) {
            // Bytes 01 02 83 give 0x030201, as the top bit is dropped. Values of kQ or more are
            // thrown away instead of reduced, which keeps the coefficients uniform.
            const std::int32_t t = buf[i] | (buf[i + 1] << 8) | ((buf[i + 2] & 0x7f) << 16);
            if (t < kQ) a[n++] = t;
        }
    }
}

// The matrix, row r and column s at r * l + s, already in the transformed domain.
std::vector<Poly> expand_a(const std::uint8_t* rho, const Params& p) {
    std::vector<Poly> a(static_cast<std::size_t>(p.k * p.l));
    std::uint8_t seed[34];
    std::copy(rho, rho + 32, seed);
    for (int r = 0; r < p.k; ++r)
        for (int s = 0; s < p.l; ++s) {
            // The column goes before the row. Swapping them would give a different matrix and so
            // keys that do not interoperate.
            seed[32] = static_cast<std::uint8_t>(s);
            seed[33] = static_cast<std::uint8_t>(r);
            rej_ntt_poly(seed, a[static_cast<std::size_t>(r * p.l + s)]);
        }
    return a;
}

// A polynomial with coefficients in [-eta, eta] from SHAKE256 of the 64-byte seed and a nonce.
void rej_bounded_poly(const std::uint8_t* seed64, int nonce, int eta, Poly& a) {
    const std::uint8_t tail[2] = {static_cast<std::uint8_t>(nonce),
                                  static_cast<std::uint8_t>(nonce >> 8)};
    Shake256 xof;
    xof.absorb(Bytes(seed64, 64));
    xof.absorb(tail);
    std::array<std::uint8_t, 136> buf;
    int n = 0;
    // Each half byte is one try. For eta 2, 15 is refused so that the 15 remaining values fall
    // evenly on five residues (7 gives 0); for eta 4, 0 to 8 map to 4 down to -4.
    auto take = [&](int b) {
        if (eta == 2 && b < 15) a[n++] = 2 - b % 5;
        if (eta == 4 && b < 9) a[n++] = 4 - b;
    };
    while (n < kN) {
        xof.squeeze(buf);
        for (std::size_t i = 0; i < buf.size() && n < kN; ++i) {
            take(buf[i] & 15);
            // The low half may have filled the last slot, and a second write would then land past
            // the end of a.
            if (n < kN) take(buf[i] >> 4);
        }
    }
}

void expand_mask(const std::uint8_t* rho64, int kappa, const Params& p, Vec& y) {
    std::array<std::uint8_t, 32 * kGamma1Bits> v;
    for (int r = 0; r < p.l; ++r) {
        // Each polynomial gets its own nonce. The signer raises kappa by l per attempt, so the
        // next attempt starts just after the nonces used here.
        const int n = kappa + r;
        const std::uint8_t tail[2] = {static_cast<std::uint8_t>(n),
                                      static_cast<std::uint8_t>(n >> 8)};
        h({Bytes(rho64, 64), tail}, v);
        unpack(v.data(), kGamma1Bits, p.gamma1, y[r]);
    }
    wipe_object(v);
}

void sample_in_ball(Bytes ctilde, int tau, Poly& c) {
    Shake256 xof;
    xof.absorb(ctilde);
    std::array<std::uint8_t, 8> sign_bytes;
    xof.squeeze(sign_bytes);
    std::uint64_t signs = 0;
    // The first eight bytes form a little-endian word of sign bits, enough for the largest tau,
    // 60.
    for (int i = 7; i >= 0; --i) signs = signs << 8 | sign_bytes[i];
    c.fill(0);
    // Walks the last tau positions, from 207 for tau 49, and leaves exactly tau coefficients of 1
    // or -1.
    for (int i = kN - tau; i < kN; ++i) {
        std::uint8_t j;
        do {
            xof.squeeze(std::span(&j, 1));
        } while (j > i);
        // The old value at j moves to i before j is overwritten, so an earlier entry is kept. If j
        // equals i, the slot was still zero.
        c[i] = c[j];
        c[j] = 1 - 2 * static_cast<std::int32_t>((signs >> (i + tau - kN)) & 1);
    }
}

// out[r] = sum over s of a[r][s] * v[s], transformed back, in [0, q).
void matrix_times(const std::vector<Poly>& a, const Vec& v_hat, const Params& p, Vec& out) {
    for (int r = 0; r < p.k; ++r) {
        out[r].fill(0);
        // v_hat must already be transformed. The row is summed first and reduced once, before the
        // inverse transform.
        for (int s = 0; s < p.l; ++s) pointwise_add(a[r * p.l + s], v_hat[s], out[r]);
        for (auto& x : out[r]) x = reduce32(x);
        inverse_ntt(out[r]);
        for (auto& x : out[r]) x = to_unsigned(x);
    }
}

// c * v back in the plain domain, mod+- q.
void times_challenge(const Poly& c_hat, const Poly& v_hat, Poly& out) {
    pointwise(c_hat, v_hat, out);
    inverse_ntt(out);
    for (auto& x : out) x = mod_pm(x);
}

// Largest absolute coefficient. The input has to be centred around zero: -1 held as q - 1 would
// count as q - 1.
std::int32_t norm(const Poly& p) {
    std::int32_t m = 0;
    for (const std::int32_t c : p) m = std::max(m, c < 0 ? -c : c);
    return m;
}

void encode_w1(const Vec& w1, int k, std::vector<std::uint8_t>& out) {
    // 256 coefficients of 4 bits take 128 bytes. Signer and verifier hash these bytes, so both
    // must go through this function.
    out.resize(static_cast<std::size_t>(k) * 128);
    for (int r = 0; r < k; ++r) pack(w1[r], 4, 0, out.data() + r * 128);
}

// The hint vector from its omega + k bytes, or false when the encoding is malformed.
bool unpack_hints(const std::uint8_t* y, const Params& p, Vec& hints) {
    int index = 0;
    for (int i = 0; i < p.k; ++i) {
        hints[i].fill(0);
        // The last k bytes hold running end positions. Ends of 2, 2, 5 mean that row 0 owns y[0]
        // and y[1], row 1 has no hints and row 2 owns y[2] to y[4].
        const int end = y[p.omega + i];
        // Ends may not fall or pass omega, which also keeps y[index] within the position bytes.
        if (end < index || end > p.omega) return false;
        for (const int first = index; index < end; ++index) {
            // Positions must rise strictly within a row. Together with the zero check on unused
            // slots, this leaves one valid encoding for each set of hints.
            if (index > first && y[index - 1] >= y[index]) return false;
            hints[i][y[index]] = 1;
        }
    }
    for (int i = index; i < p.omega; ++i)
        if (y[i] != 0) return false;
    return true;
}

// Goes in front of the message: a zero for pure signing, then a context length of zero. Signing
// and verification have to hash the same prefix.
constexpr std::uint8_t kPureEmptyContext[2] = {0, 0};

}  // namespace

MlDsaSizes mldsa_sizes(MlDsaLevel level) { return params_of(level).sizes; }

MlDsaKeyPair::~MlDsaKeyPair() {
    wipe(secret_key_);
    wipe(seed_);
}

MlDsaKeyPair mldsa_keypair_from_seed(MlDsaLevel level, const std::array<std::uint8_t, 32>& seed) {
    const Params& p = params_of(level);
    MlDsaKeyPair pair(level);
    pair.seed_ = seed;
    // With k and l in the hash, one seed gives unrelated keys at the two levels.
    const std::uint8_t kl[2] = {static_cast<std::uint8_t>(p.k), static_cast<std::uint8_t>(p.l)};
    std::array<std::uint8_t, 128> expanded;  // rho, rho' (64 bytes), K
    h({seed, kl}, expanded);
    const std::uint8_t* rho = expanded.data();

    Vec s1, s2, s1_hat, t;
    // s1 takes nonces 0 to l - 1 and s2 the next k, so no two secret polynomials share a stream.
    for (int r = 0; r < p.l; ++r) rej_bounded_poly(rho + 32, r, p.eta, s1[r]);
    for (int r = 0; r < p.k; ++r) rej_bounded_poly(rho + 32, r + p.l, p.eta, s2[r]);
    // The transform works in place, and the plain s1 is still needed for packing.
    s1_hat = s1;
    for (int r = 0; r < p.l; ++r) ntt(s1_hat[r]);
    matrix_times(expand_a(rho, p), s1_hat, p, t);

    const MlDsaSizes& sz = p.sizes;
    pair.public_key_.resize(sz.public_key);
    pair.secret_key_.resize(sz.secret_key);
    std::uint8_t* pk = pair.public_key_.data();
    std::uint8_t* sk = pair.secret_key_.data();
    std::copy(rho, rho + 32, pk);
    const int t0_bytes = 32 * kD, s_bytes = 32 * p.eta_bits;
    // The secret key holds rho, K, the public key hash, s1, s2 and t0 in that order. At the
    // smaller level t0 starts at 128 + 11 * 128 = 1536.
    std::uint8_t* sk_t0 = sk + 128 + (p.k + p.l) * s_bytes;
    for (int r = 0; r < p.k; ++r) {
        Poly t1, t0;
        for (int i = 0; i < kN; ++i) {
            // Adding s2 can push a coefficient outside [0, q), so it is brought back before the
            // split. The high part is published and the low part goes into the secret key.
            const Split split = power2round(to_unsigned(t[r][i] + s2[r][i]));
            t1[i] = split.high;
            t0[i] = split.low;
        }
        pack(t1, 10, 0, pk + 32 + r * 320);
        pack(t0, kD, 1 << (kD - 1), sk_t0 + r * t0_bytes);
        wipe_object(t0);
    }
    std::copy(rho, rho + 32, sk);
    std::copy(rho + 96, rho + 128, sk + 32);
    // Hashes the finished public key, so the loop above must have packed every t1 first. Signing
    // reads this hash instead of needing the public key.
    h({pair.public_key_}, std::span(sk + 64, 64));
    for (int r = 0; r < p.l; ++r) pack(s1[r], p.eta_bits, p.eta, sk + 128 + r * s_bytes);
    for (int r = 0; r < p.k; ++r) pack(s2[r], p.eta_bits, p.eta, sk + 128 + (p.l + r) * s_bytes);
    wipe_object(s1);
    wipe_object(s2);
    wipe_object(s1_hat);
    wipe_object(t);
    wipe(expanded);
    return pair;
}

MlDsaKeyPair mldsa_keypair_generate(MlDsaLevel level) {
    std::array<std::uint8_t, 32> seed;
    random_bytes(seed);
    MlDsaKeyPair pair = mldsa_keypair_from_seed(level, seed);
    // The pair keeps its own copy of the seed; this clears the local one.
    wipe(seed);
    return pair;
}

std::vector<std::uint8_t> mldsa_sign(const MlDsaKeyPair& pair,
                                     std::span<const std::uint8_t> message) {
    const Params& p = params_of(pair.level_);
    const std::uint8_t* sk = pair.secret_key_.data();
    const int s_bytes = 32 * p.eta_bits;
    Vec s1_hat, s2_hat, t0_hat;
    for (int r = 0; r < p.l; ++r) unpack(sk + 128 + r * s_bytes, p.eta_bits, p.eta, s1_hat[r]);
    for (int r = 0; r < p.k; ++r) {
        unpack(sk + 128 + (p.l + r) * s_bytes, p.eta_bits, p.eta, s2_hat[r]);
        unpack(sk + 128 + (p.k + p.l) * s_bytes + r * 32 * kD, kD, 1 << (kD - 1), t0_hat[r]);
        ntt(s2_hat[r]);
        ntt(t0_hat[r]);
    }
    for (int r = 0; r < p.l; ++r) ntt(s1_hat[r]);
    // The secret key begins with rho, so the matrix comes from the same 32 bytes as in the public
    // key.
    const std::vector<Poly> a = expand_a(sk, p);

    std::array<std::uint8_t, 64> mu, rho2;
    const std::array<std::uint8_t, 32> rnd{};
    h({Bytes(sk + 64, 64), kPureEmptyContext, message}, mu);
    // The mask seed depends on K and on the message hash. As rnd is fixed, the same key and
    // message give the same signature.
    h({Bytes(sk + 32, 32), rnd, mu}, rho2);

    Vec y, y_hat, w, w1, z, hints;
    Poly c, c_hat, product;
    std::vector<std::uint8_t> ctilde(static_cast<std::size_t>(p.ctilde_bytes)), w1_bytes;
    // Left only by the break at the bottom, once an attempt passes all bounds.
    for (int kappa = 0;; kappa += p.l) {
        expand_mask(rho2.data(), kappa, p, y);
        // y stays in the plain domain because z adds the product to it coefficient by coefficient.
        y_hat = y;
        for (int s = 0; s < p.l; ++s) ntt(y_hat[s]);
        matrix_times(a, y_hat, p, w);
        for (int r = 0; r < p.k; ++r)
            for (int i = 0; i < kN; ++i) w1[r][i] = decompose(w[r][i]).high;
        encode_w1(w1, p.k, w1_bytes);
        h({mu, w1_bytes}, ctilde);
        sample_in_ball(ctilde, p.tau, c);
        c_hat = c;
        ntt(c_hat);

        bool rejected = false;
        for (int s = 0; s < p.l && !rejected; ++s) {
            times_challenge(c_hat, s1_hat[s], product);
            for (int i = 0; i < kN; ++i) z[s][i] = y[s][i] + product[i];
            // The product with s1 is at most beta in size. Keeping z below gamma1 - beta, 524288 -
            // 196 = 524092 at the smaller level, stops its range from revealing s1.
            rejected = norm(z[s]) >= p.gamma1 - p.beta;
        }
        int hint_count = 0;
        for (int r = 0; r < p.k && !rejected; ++r) {
            times_challenge(c_hat, s2_hat[r], product);
            for (int i = 0; i < kN; ++i) w[r][i] = to_unsigned(w[r][i] - product[i]);  // w - cs2
            for (int i = 0; i < kN && !rejected; ++i) {
                const std::int32_t low = decompose(w[r][i]).low;
                // This margin means that adding the s2 product back cannot change the high part,
                // so the verifier arrives at the same w1.
                rejected = (low < 0 ? -low : low) >= kGamma2 - p.beta;
            }
            if (rejected) break;
            times_challenge(c_hat, t0_hat[r], product);  // ct0
            rejected = norm(product) >= kGamma2;
            for (int i = 0; i < kN && !rejected; ++i) {
                // The verifier lacks t0 and ends up with w - cs2 + ct0. A hint marks each
                // coefficient where that extra term changes the high part.
                const bool hint = decompose(to_unsigned(w[r][i] + product[i])).high !=
                                  decompose(w[r][i]).high;
                hints[r][i] = hint;
                hint_count += hint;
            }
            // The signature has only omega position slots, so more hints than that could not be
            // encoded.
            rejected = rejected || hint_count > p.omega;
        }
        if (!rejected) break;
    }

    // Zero filling matters: unpack_hints() refuses a signature whose unused position slots are not
    // zero.
    std::vector<std::uint8_t> sig(p.sizes.signature, 0);
    std::copy(ctilde.begin(), ctilde.end(), sig.begin());
    std::uint8_t* out = sig.data() + p.ctilde_bytes;
    for (int s = 0; s < p.l; ++s, out += 32 * kGamma1Bits) pack(z[s], kGamma1Bits, p.gamma1, out);
    // index runs on across the rows, and each row stores where it ends. Scanning i upward gives
    // the ascending order the decoder requires.
    int index = 0;
    for (int r = 0; r < p.k; ++r) {
        for (int i = 0; i < kN; ++i)
            if (hints[r][i] != 0) out[index++] = static_cast<std::uint8_t>(i);
        out[p.omega + r] = static_cast<std::uint8_t>(index);
    }
    // The masks are cleared along with the secrets, since y and the published z together give the
    // challenge times s1.
    wipe_object(s1_hat);
    wipe_object(s2_hat);
    wipe_object(t0_hat);
    wipe_object(y);
    wipe_object(y_hat);
    wipe(rho2);
    return sig;
}

Result<void> mldsa_verify(MlDsaLevel level, std::span<const std::uint8_t> public_key,
                          std::span<const std::uint8_t> message,
                          std::span<const std::uint8_t> signature) {
    const Params& p = params_of(level);
    // The sizes are checked first because everything below reads at fixed offsets.
    if (public_key.size() != p.sizes.public_key) return std::unexpected("invalid pubkey");
    if (signature.size() != p.sizes.signature) return std::unexpected("invalid signature");
    const Bytes ctilde = signature.first(static_cast<std::size_t>(p.ctilde_bytes));
    Vec z, hints;
    const std::uint8_t* in = signature.data() + p.ctilde_bytes;
    for (int s = 0; s < p.l; ++s, in += 32 * kGamma1Bits) {
        unpack(in, kGamma1Bits, p.gamma1, z[s]);
        // The same bound the signer enforces; unpacking alone lets larger values through.
        if (norm(z[s]) >= p.gamma1 - p.beta) return std::unexpected("invalid signature");
    }
    // The loop has moved `in` past the last z polynomial, to the start of the hint bytes.
    if (!unpack_hints(in, p, hints)) return std::unexpected("invalid signature");

    std::array<std::uint8_t, 64> tr, mu;
    h({public_key}, tr);
    h({tr, kPureEmptyContext, message}, mu);
    Poly c, t1_hat;
    sample_in_ball(ctilde, p.tau, c);
    ntt(c);
    for (int s = 0; s < p.l; ++s) ntt(z[s]);
    const std::vector<Poly> a = expand_a(public_key.data(), p);
    Vec w1;
    for (int r = 0; r < p.k; ++r) {
        unpack(public_key.data() + 32 + r * 320, 10, 0, t1_hat);
        // Puts the published high part back at its weight. The largest 10-bit value gives 1023 *
        // 8192 = 8380416, which is q - 1.
        for (auto& x : t1_hat) x <<= kD;
        ntt(t1_hat);
        Poly& w = w1[r];
        pointwise(c, t1_hat, w);
        // Negating the product first lets the matrix terms be added on top, so w becomes A * z - c
        // * t1 * 2^kD with one reduction and one inverse transform.
        for (auto& x : w) x = -x;
        for (int s = 0; s < p.l; ++s) pointwise_add(a[r * p.l + s], z[s], w);
        for (auto& x : w) x = reduce32(x);
        inverse_ntt(w);
        // The hint corrects the high part for the t0 term missing from the public key.
        for (int i = 0; i < kN; ++i) w[i] = use_hint(hints[r][i] != 0, to_unsigned(w[i]));
    }
    std::vector<std::uint8_t> w1_bytes, expected(ctilde.size());
    encode_w1(w1, p.k, w1_bytes);
    h({mu, w1_bytes}, expected);
    // expected was sized from ctilde, so the comparison covers the whole challenge hash. It
    // matches when the rebuilt w1 equals the signer's.
    if (!std::equal(expected.begin(), expected.end(), ctilde.begin()))
        return std::unexpected("signature invalid");
    return {};
}

}  // namespace zunt::crypto
