// The mobius-helix record cipher. Seal and open each use one scratch buffer of the body's length,
// kept per thread and reused, so a record allocates only its output (nothing at all in the
// `_into` forms); the keystream is read in pieces into a stack buffer. The seal whitens,
// substitutes and spreads in one pass over the message, byte i meeting keystream byte i on its
// way to position i * s mod n. The open reads the body in order too and sends body byte p back to
// message position a * p mod n (a the inverse of s), then unwhitens in a second, sequential pass:
// reading the body in stride order instead would make every load a cache miss, and loads that
// miss hold up the loop where stores that miss do not. Stride positions advance by addition (one
// lap counted whenever the position wraps), so no product of two lengths is ever formed; the
// positions of one piece are tabled before its bytes move, so the byte loops carry no cursor.
#include "zunt/crypto/mobius_helix.hpp"

#include <sodium.h>
#include <sys/mman.h>

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "mobius_lookup.hpp"
#include "wide_clone.hpp"
#include "zunt/crypto/blake3.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/labels.hpp"
#include "zunt/crypto/xchacha.hpp"

namespace zunt::crypto {

namespace {

constexpr std::size_t kNonce = 24;
constexpr std::size_t kTag = 32;
constexpr std::size_t kPiece = 4096;             // keystream bytes per read
constexpr std::size_t kScratchKept = 16u << 20;  // a larger scratch is mapped for its record

// hkdf_sha3(outer, no salt, label) for each label: every subkey shares the extraction step, so it
// runs once per record, and each subkey is the one expansion block HMAC(PRK, label || 0x01).
class Subkeys {
  public:
    explicit Subkeys(const MobiusKey& outer) : prk_(hmac_sha3_256({}, outer)) {}
    ~Subkeys() { wipe(prk_); }
    MobiusKey operator()(std::string_view label) const {
        std::array<std::uint8_t, 32> info{};
        if (label.size() >= info.size()) throw std::logic_error("subkey label too long");
        std::copy(label.begin(), label.end(), info.begin());
        info[label.size()] = 0x01;
        return hmac_sha3_256(prk_, std::span(info).first(label.size() + 1));
    }

  private:
    MobiusKey prk_;
};

std::vector<std::uint8_t>& thread_scratch() {
    thread_local std::vector<std::uint8_t> b;
    return b;
}

// The body-sized scratch of a seal or open. Up to kScratchKept it is the thread's, kept for the
// next record; a larger one is mapped for this record alone and unmapped after, so its pages go
// back to the system at once instead of staying with the thread's heap.
class Scratch {
  public:
    explicit Scratch(std::size_t n) {
        if (n <= kScratchKept) {
            std::vector<std::uint8_t>& kept = thread_scratch();
            kept.resize(n);
            span_ = kept;
            return;
        }
        void* pages =
            ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        span_ = {static_cast<std::uint8_t*>(pages), n};
        mapped_ = true;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        if (mapped_)
            ::munmap(span_.data(), span_.size());  // the kernel clears pages before reusing them
        else
            sodium_memzero(span_.data(), span_.size());  // word-wide, unlike the byte-wise wipe
    }
    std::span<std::uint8_t> span() { return span_; }

  private:
    std::span<std::uint8_t> span_;
    bool mapped_ = false;
};

// Position j * step mod n of step j = 0, 1, ..., and a lap mask: `turn` is toggled on every step
// and `flip` on every wrap. The seal's walk (step s) counts the laps floor(j s / n) with turn 0
// and flip 0xFF; the open's walk (step a) has the masks of `inverse_walk`.
struct StrideCursor {
    std::uint64_t n, step;
    std::uint8_t turn = 0, flip = 0xFF;
    std::uint64_t pos = 0;
    std::uint8_t mask = 0;

    // A branch, not a select: the wraps follow a regular pattern that the predictor learns, and
    // a select would put the compare on every step's dependency chain.
    void advance() {
        pos += step;
        mask ^= turn;
        if (pos >= n) {
            pos -= n;
            mask ^= flip;
        }
    }
};

// Calls f(i, pos, mask) for i = 0 .. n - 1.
template <class F>
void stride_walk(std::uint64_t n, std::uint64_t s, F&& f) {
    StrideCursor c{n, s};
    for (std::uint64_t i = 0; i < n; ++i, c.advance()) f(i, c.pos, c.mask);
}

MobiusNonce nonce_of(std::span<const std::uint8_t> record) {
    MobiusNonce n;
    std::copy_n(record.begin(), kNonce, n.begin());
    return n;
}

}  // namespace

MobiusHelixState::~MobiusHelixState() {
    wipe(sbox);
    wipe(inverse);
    wipe(helix_key);
    wipe(mac_key);
    wipe(colour);
}

MobiusHelixState mobius_key_schedule(const MobiusKey& outer) {
    MobiusHelixState st;
    const Subkeys subkey(outer);
    MobiusKey die = subkey(labels::kMobiusDie);
    const unsigned passes = (die[0] % 6) / 2 + 1;
    MobiusKey colour = subkey(labels::kMobiusColour);
    std::copy_n(colour.begin(), 3, st.colour.begin());
    MobiusKey sbox_key = subkey(labels::kMobiusSboxKey);
    std::iota(st.sbox.begin(), st.sbox.end(), 0);
    std::array<std::uint8_t, 1020> draw;
    for (std::uint32_t p = 0; p < passes; ++p) {
        Blake3 xof(sbox_key);
        xof.update(bytes_of(labels::kMobiusShuffle));
        const std::uint8_t pass[4] = {
            static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
        xof.update(pass);
        xof.finalize(draw);
        for (std::uint32_t t = 0; t < 255; ++t) {
            const std::uint32_t j = 256 - t;
            std::uint32_t x = std::uint32_t{draw[4 * t]} | std::uint32_t{draw[4 * t + 1]} << 8 |
                              std::uint32_t{draw[4 * t + 2]} << 16 |
                              std::uint32_t{draw[4 * t + 3]} << 24;
            if (x >= j) x %= j;
            std::swap(st.sbox[j - 1], st.sbox[x]);
        }
    }
    for (std::size_t i = 0; i < 256; ++i) st.inverse[st.sbox[i]] = static_cast<std::uint8_t>(i);
    st.helix_key = subkey(labels::kMobiusHelixKey);
    st.mac_key = subkey(labels::kMobiusMacKey);
    wipe(die);
    wipe(colour);
    wipe(sbox_key);
    wipe(draw);
    return st;
}

void mobius_keystream(const MobiusKey& helix_key, const MobiusNonce& nonce,
                      const std::array<std::uint8_t, 3>& colour, std::uint64_t offset,
                      std::span<std::uint8_t> out) {
    Blake3 xof(helix_key);
    xof.update(bytes_of(labels::kMobiusKeystream));
    xof.update(nonce);
    xof.update(colour);
    xof.finalize_from(offset, out);
}

std::uint64_t mobius_stride(const MobiusKey& helix_key, const MobiusNonce& nonce, std::uint64_t n) {
    if (n < 2) return 1;
    Blake3 xof(helix_key);
    xof.update(bytes_of(labels::kMobiusStride));
    xof.update(nonce);
    std::array<std::uint8_t, 8> len;
    for (std::size_t i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(n >> (8 * i));
    xof.update(len);
    std::array<std::uint8_t, 8> v;
    xof.finalize(v);
    std::uint64_t s = 0;
    for (std::size_t i = 0; i < 8; ++i) s |= std::uint64_t{v[i]} << (8 * i);
    s %= n;
    if (s == 0) s = 1;
    while (std::gcd(s, n) != 1) {
        if (++s >= n) s = 1;
    }
    return s;
}

void mobius_spread(std::span<const std::uint8_t> from, std::uint64_t s,
                   std::span<std::uint8_t> to) {
    stride_walk(from.size(), s, [&](std::uint64_t i, std::uint64_t pos, std::uint8_t mask) {
        to[pos] = from[i] ^ mask;
    });
}

void mobius_gather(std::span<const std::uint8_t> from, std::uint64_t s,
                   std::span<std::uint8_t> to) {
    // The spread put byte i at i * s mod n; take it back from there.
    stride_walk(from.size(), s, [&](std::uint64_t i, std::uint64_t pos, std::uint8_t mask) {
        to[i] = from[pos] ^ mask;
    });
}

MobiusKey mobius_tag(const MobiusKey& mac_key, const MobiusNonce& nonce,
                     std::span<const std::uint8_t> body) {
    Blake3 h(mac_key);
    h.update(nonce);
    h.update(body);
    MobiusKey tag;
    h.finalize(tag);
    return tag;
}

namespace {

// The open's walk: body position p = 0, 1, ... holds message byte i = a p mod n, a being the
// inverse of s (a s = 1 + c n). Byte i's lap q = floor(i s / n) has i s = q n + p, so the step to
// p + 1 adds c to q, less s when i wraps: turn is the parity of c and flip that of s.
StrideCursor inverse_walk(std::uint64_t n, std::uint64_t s) {
    if (n < 2) return {n, 1};
    // Extended Euclid, keeping only the coefficient of s.
    __int128 t = 0, next_t = 1;
    std::uint64_t r = n, next_r = s;
    while (next_r != 0) {
        const std::uint64_t q = r / next_r;
        t = std::exchange(next_t, t - static_cast<__int128>(q) * next_t);
        r = std::exchange(next_r, r - q * next_r);
    }
    const auto a = static_cast<std::uint64_t>(t < 0 ? t + n : t);
    const auto c = static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * s - 1) / n);
    return {n, a, static_cast<std::uint8_t>(c & 1 ? 0xFF : 0),
            static_cast<std::uint8_t>(s & 1 ? 0xFF : 0)};
}

// Step k's position and mask from the piece's first position and mask, for the m steps of a
// piece (the loop of `StridePieces::next`).
template <class Index>
[[gnu::always_inline]] inline void piece_positions_of(const StrideCursor& first,
                                                      const Index* offset, const std::uint8_t* lap,
                                                      Index* pos, std::uint8_t* mask,
                                                      std::size_t m) {
    const Index n = static_cast<Index>(first.n), start = static_cast<Index>(first.pos);
    const std::uint8_t lap0 = first.mask, flip = first.flip;
    for (std::size_t k = 0; k < m; ++k) {
        const Index p = static_cast<Index>(start + offset[k]);
        const Index wrap = static_cast<Index>(0) - static_cast<Index>(p >= n);
        pos[k] = static_cast<Index>(p - (n & wrap));
        mask[k] =
            static_cast<std::uint8_t>(lap[k] ^ lap0 ^ (flip & static_cast<std::uint8_t>(wrap)));
    }
}

// Where the processor has AVX-512, a second copy of the 32-bit loop runs instead (picked when the
// program loads): sixteen positions a step, their wraps in a mask register.
ZUNT_WIDE_CLONE void piece_positions(const StrideCursor& first, const std::uint32_t* offset,
                                     const std::uint8_t* lap, std::uint32_t* pos,
                                     std::uint8_t* mask, std::size_t m) {
    piece_positions_of(first, offset, lap, pos, mask, m);
}

void piece_positions(const StrideCursor& first, const std::uint64_t* offset,
                     const std::uint8_t* lap, std::uint64_t* pos, std::uint8_t* mask,
                     std::size_t m) {
    piece_positions_of(first, offset, lap, pos, mask, m);
}

// The stride positions of one piece of steps at a time. Step k of every piece lands k step mod n
// after the piece's first position, with the lap mask of step k on top of the piece's own (the
// masks of steps add), so those are tabled once per record; a piece's positions and masks are
// then one addition and one compare apiece, with no chain from step to step (the compiler
// vectorises the loop). The byte loops fed by them keep no cursor either, so neither a
// mispredicted wrap nor a cache miss holds up the steps after it. Index is 32 bits wide whenever
// twice n fits.
template <class Index>
class StridePieces {
  public:
    explicit StridePieces(const StrideCursor& walk)
        : walk_(walk), used_(std::min<std::uint64_t>(walk.n, kPiece)) {
        StrideCursor c = walk;
        for (std::size_t k = 0; k < used_; ++k, c.advance()) {
            offset_[k] = static_cast<Index>(c.pos);
            lap_[k] = c.mask;
        }
        piece_ = c;  // step kPiece when there is more than one piece
    }
    ~StridePieces() {
        sodium_memzero(offset_.data(), used_ * sizeof(Index));
        sodium_memzero(lap_.data(), used_);
        sodium_memzero(pos_.data(), used_ * sizeof(Index));
        sodium_memzero(mask_.data(), used_);
    }

    // Positions and masks of the next piece's m steps.
    void next(std::size_t m) {
        piece_positions(walk_, offset_.data(), lap_.data(), pos_.data(), mask_.data(), m);
        walk_.pos += piece_.pos;
        walk_.mask ^= piece_.mask;
        if (walk_.pos >= walk_.n) {
            walk_.pos -= walk_.n;
            walk_.mask ^= walk_.flip;
        }
    }
    const Index* pos() const { return pos_.data(); }
    const std::uint8_t* mask() const { return mask_.data(); }

  private:
    StrideCursor walk_;                      // the next piece's first position and mask
    std::size_t used_;                       // table entries in use: min(n, kPiece)
    StrideCursor piece_{0, 0};               // position and mask of step kPiece
    std::array<Index, kPiece> offset_;       // k step mod n
    std::array<std::uint8_t, kPiece> lap_;   // the mask of step k
    std::array<Index, kPiece> pos_;          // the current piece's positions
    std::array<std::uint8_t, kPiece> mask_;  // and masks
};

// Runs f(offset, m, positions, masks) over the steps of `walk` in pieces of m <= kPiece steps.
template <class Index, class F>
void walk_pieces(const StrideCursor& walk, F&& f) {
    StridePieces<Index> pieces(walk);
    for (std::size_t at = 0; at < walk.n; at += kPiece) {
        const std::size_t m = std::min<std::size_t>(kPiece, walk.n - at);
        pieces.next(m);
        f(at, m, pieces.pos(), pieces.mask());
    }
}

template <class F>
void with_walk(const StrideCursor& walk, F&& f) {
    if (walk.n <= std::numeric_limits<std::uint32_t>::max() / 2)
        walk_pieces<std::uint32_t>(walk, f);
    else
        walk_pieces<std::uint64_t>(walk, f);
}

// Moves the bytes of one piece to their walk positions: out[pos[i]] = table[a[i] ^ b[i]] ^ c[i],
// with c[i] read as 0 when c is null. Where the wide lookup runs, a piece is looked up 64 bytes at
// a time into a buffer and then stored; otherwise one loop does both.
class PieceMover {
  public:
    explicit PieceMover(const detail::LookupTable& table)
        : table_(table), wide_(detail::mobius_lookup_wide_enabled()) {}
    ~PieceMover() {
        wipe(table_);
        wipe(std::span(looked_).first(used_));
    }

    template <class Index>
    void operator()(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                    std::uint8_t* out, const Index* pos, std::size_t m) {
        if (wide_) {
            detail::mobius_lookup_wide(table_, a, b, c, looked_.data(), m);
            used_ = std::max(used_, m);
            const std::uint8_t* v = looked_.data();
            for (std::size_t i = 0; i < m; ++i) out[pos[i]] = v[i];
            return;
        }
        // Byte stores may alias anything: the loops work on a local copy of the table.
        const detail::LookupTable t = table_;
        if (c != nullptr) {
            for (std::size_t i = 0; i < m; ++i) out[pos[i]] = t[a[i] ^ b[i]] ^ c[i];
        } else {
            for (std::size_t i = 0; i < m; ++i) out[pos[i]] = t[a[i] ^ b[i]];
        }
    }

  private:
    detail::LookupTable table_;
    bool wide_;
    std::array<std::uint8_t, kPiece> looked_;  // the wide form's looked-up piece
    std::size_t used_ = 0;                     // the part of it written
};

}  // namespace

Result<void> mobius_helix_seal_into(const MobiusKey& traffic, const MobiusKey& outer,
                                    std::span<const std::uint8_t> plaintext,
                                    std::span<std::uint8_t> record, ByteSource& random) {
    if (record.size() != plaintext.size() + kMobiusOverhead)
        return fail("mobius-helix: wrong record size");
    const std::size_t len = plaintext.size() + kXChaChaOverhead;
    Scratch scratch(len);
    const std::span<std::uint8_t> work = scratch.span();
    if (!xchacha_seal_into(traffic, plaintext, work, random))
        throw std::runtime_error("XChaCha20 encrypt with a freshly generated nonce never fails");

    const MobiusHelixState st = mobius_key_schedule(outer);
    MobiusNonce nonce;
    random.fill(nonce);
    std::copy(nonce.begin(), nonce.end(), record.begin());

    // Whiten, substitute and spread into the record's body.
    const auto body = record.subspan(kNonce, len);
    std::array<std::uint8_t, kPiece> ks;
    PieceMover move(st.sbox);
    with_walk(StrideCursor{len, mobius_stride(st.helix_key, nonce, len)},
              [&](std::size_t at, std::size_t m, const auto* pos, const std::uint8_t* mask) {
                  mobius_keystream(st.helix_key, nonce, st.colour, at, std::span(ks).first(m));
                  move(work.data() + at, ks.data(), mask, body.data(), pos, m);
              });
    wipe(ks);
    const MobiusKey tag = mobius_tag(st.mac_key, nonce, body);
    std::copy(tag.begin(), tag.end(), record.end() - kTag);
    return {};
}

std::vector<std::uint8_t> mobius_helix_seal(const MobiusKey& traffic, const MobiusKey& outer,
                                            std::span<const std::uint8_t> plaintext,
                                            ByteSource& random) {
    std::vector<std::uint8_t> record(plaintext.size() + kMobiusOverhead);
    (void)mobius_helix_seal_into(traffic, outer, plaintext, record, random);  // sized above
    return record;
}

namespace {

// Checks the outer tag and undoes the outer layer into the thread's scratch, then hands the
// inner sealed message to `inner`.
template <class F>
auto open_outer(const MobiusKey& outer, std::span<const std::uint8_t> record, F&& inner)
    -> decltype(inner(std::span<const std::uint8_t>{})) {
    const MobiusHelixState st = mobius_key_schedule(outer);
    if (record.size() < kNonce + kTag) return fail("mobius-helix: sealed message too short");
    const MobiusNonce nonce = nonce_of(record);
    const auto body = record.subspan(kNonce, record.size() - kNonce - kTag);
    const MobiusKey tag = mobius_tag(st.mac_key, nonce, body);
    if (crypto_verify_32(tag.data(), record.data() + record.size() - kTag) != 0)
        return fail("mobius-helix: authentication tag mismatch");

    const std::size_t len = body.size();
    Scratch scratch(len);
    const std::span<std::uint8_t> work = scratch.span();
    // Send each body byte back to its message position through the inverse S-box, then unwhiten.
    PieceMover move(st.inverse);
    with_walk(inverse_walk(len, mobius_stride(st.helix_key, nonce, len)),
              [&](std::size_t at, std::size_t m, const auto* pos, const std::uint8_t* mask) {
                  move(body.data() + at, mask, nullptr, work.data(), pos, m);
              });
    std::array<std::uint8_t, kPiece> ks;
    for (std::size_t at = 0; at < len; at += kPiece) {
        const auto piece = work.subspan(at, std::min(kPiece, len - at));
        mobius_keystream(st.helix_key, nonce, st.colour, at, std::span(ks).first(piece.size()));
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] ^= ks[i];
    }
    wipe(ks);
    return inner(std::span<const std::uint8_t>(work));
}

}  // namespace

Result<std::vector<std::uint8_t>> mobius_helix_open(const MobiusKey& traffic,
                                                    const MobiusKey& outer,
                                                    std::span<const std::uint8_t> record) {
    return open_outer(outer, record, [&](std::span<const std::uint8_t> sealed) {
        return xchacha_open(traffic, sealed);
    });
}

void mobius_helix_let_go_scratch() {
    std::vector<std::uint8_t>().swap(thread_scratch());  // each use wiped what it wrote
}

Result<void> mobius_helix_open_into(const MobiusKey& traffic, const MobiusKey& outer,
                                    std::span<const std::uint8_t> record,
                                    std::span<std::uint8_t> out) {
    return open_outer(outer, record, [&](std::span<const std::uint8_t> sealed) -> Result<void> {
        if (sealed.size() >= kXChaChaOverhead && out.size() != sealed.size() - kXChaChaOverhead)
            return fail("mobius-helix: wrong message size");
        return xchacha_open_into(traffic, sealed, out);
    });
}

}  // namespace zunt::crypto
