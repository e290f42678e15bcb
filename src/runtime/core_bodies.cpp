/*
 * Turns plain strings, numbers and value lists into formatted text, noise samples, decoded bytes
 * and file writes. The character-wise text functions walk UTF-8 through one loop, for_each_char,
 * so trimming, splitting and identifier cleaning agree on where characters begin. Embedded data
 * passes through trimming, strict base64 and then zlib, and each stage hands its error up under
 * its own prefix. The screen's refresh rate goes from a child process's output to a parsed
 * integer, with a default for failures on the way. Two things persist between calls: the process
 * arguments, read once and shared, and a per-thread frame counter.
 */
#include "runtime/core_bodies.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <zlib.h>

#include "lexer/utf8.hpp"
#include "runtime/builtins.hpp"
#include "runtime/text_file.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/common/whole_file.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// gets the current environment.
extern char** environ;

namespace zunt {

namespace {

// Calls on_char with each decoded character and the bytes it came from. Callers add up
// bytes.size() to track offsets. The loop advances by len alone, so it relies on decode_utf8
// reporting at least one byte, even for ill-formed input.
template <typename OnChar>
void for_each_char(std::string_view text, OnChar on_char) {
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    auto* end = p + text.size();
    while (p < end) {
        int len;
        char32_t c = decode_utf8(p, end, len);
        on_char(c,
                std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len)));
        p += len;
    }
}

// Tests the Unicode White_Space property, which includes the no-break space U+00A0; ICU's
// similarly named u_isWhitespace leaves that one out.
bool is_white_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

}  // namespace

// The result is a view into the caller's text, so it must not outlive that storage.
std::string_view trim_unicode_space(std::string_view text) {
    // Ends that are characters of one byte and no white space leave nothing to trim.
    if (!text.empty()) {
        const auto first = static_cast<unsigned char>(text.front());
        const auto last = static_cast<unsigned char>(text.back());
        // A byte of 0x80 or more may belong to a multi-byte space such as U+3000, so only ASCII
        // ends can be judged without decoding.
        if (first < 0x80 && last < 0x80 && !is_white_space(first) && !is_white_space(last))
            return text;
    }
    std::size_t start = 0, end = 0;
    bool seen = false;
    std::size_t pos = 0;
    for_each_char(text, [&](char32_t c, std::string_view bytes) {
        // start is fixed at the first character that is no space, while end moves past each later
        // one, so inner spaces survive. For "\t x y\n" start is 2 and end is 5, which gives "x y".
        if (!is_white_space(c)) {
            if (!seen) start = pos;
            seen = true;
            end = pos + bytes.size();
        }
        pos += bytes.size();
    });
    return seen ? text.substr(start, end - start) : std::string_view();
}

namespace {

std::vector<std::string_view> split_unicode_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    // start doubles as the state: npos means the walk is between pieces. Runs of white space
    // therefore produce no empty pieces.
    std::size_t pos = 0, start = std::string_view::npos;
    for_each_char(text, [&](char32_t c, std::string_view bytes) {
        if (is_white_space(c)) {
            if (start != std::string_view::npos) pieces.push_back(text.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = pos;
        }
        pos += bytes.size();
    });
    // A piece that reaches the end of the text has no space after it to close it.
    if (start != std::string_view::npos) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

// ---- text formatting ----

namespace {

// The decimals of a "{:.N}" placeholder (`rest` is what follows ":."): trailing "f"s dropped,
// one "+" skipped, then an unsigned decimal integer (itself allowed one "+"); anything else, or
// an overflowing number, means 2.
std::uint64_t format_precision(std::string_view rest) {
    while (!rest.empty() && rest.back() == 'f') rest.remove_suffix(1);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    // Reached with nothing left for specs such as "{:.f}" or "{:.+}".
    if (rest.empty()) return 2;
    std::uint64_t p = 0;
    // from_chars takes no leading "+", which is why the signs are removed by hand above. For an
    // unsigned target it also refuses "-", so "{:.-1}" falls back to 2.
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), p);
    // The ptr test refuses digits followed by other text, such as "3x".
    if (ec != std::errc() || ptr != rest.data() + rest.size()) return 2;
    return p;
}

// Bounds the buffer that format_fixed allocates and keeps the precision well within the int that
// snprintf expects.
constexpr std::uint64_t kMaxPrecision = 65535;

}  // namespace

// Special values are answered first because printf spells them differently ("nan"). A finite
// double has at most 309 digits before the point, so sign, point and terminator bring the need to
// digits + 312, and the 330 extra characters cover it.
std::string format_fixed(double x, unsigned digits) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    // glibc prints the exact binary value rounded half-even at any precision (fmt 9 stops
    // after a few hundred digits). The program never leaves the C locale, so the point is ".".
    std::string out(static_cast<std::size_t>(digits) + 330, '\0');
    // n leaves out the terminator, so the resize cuts off both it and the unused space.
    int n = std::snprintf(out.data(), out.size(), "%.*f", static_cast<int>(digits), x);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Makes one pass over the template while next points at the first unused argument. Placeholders
// without an argument vanish, and surplus arguments are ignored.
Result<std::string> format(const std::vector<Value>& args) {
    if (args.empty()) return std::string();
    if (!args[0].is_str()) return display_string(args[0]);
    std::string_view tpl = args[0].as_str();
    std::string out;
    out.reserve(tpl.size());
    // Index 0 is the template itself.
    std::size_t next = 1;
    auto take_display = [&] {
        if (next < args.size()) value_display(args[next++], out);
    };
    for (std::size_t i = 0; i < tpl.size(); ++i) {
        if (tpl[i] != '{') {
            out += tpl[i];
            continue;
        }
        if (i + 1 == tpl.size()) {
            take_display();
            continue;
        }
        if (tpl[i + 1] == '}') {
            take_display();
            ++i;
            continue;
        }
        // A placeholder runs to the first "}", whatever lies between. With the argument 5, "{{}}"
        // has the placeholder "{", which prints 5, and the second "}" is then copied as text:
        // "5}".
        std::size_t close = tpl.find('}', i + 1);
        std::string_view placeholder = tpl.substr(
            i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        // Without a closing brace the rest of the template is the placeholder, and moving i to the
        // end stops the loop. "{:.2" thus still formats with two decimals.
        i = close == std::string_view::npos ? tpl.size() : close;
        if (next >= args.size()) continue;
        const Value& v = args[next];
        // The precision applies to numbers only. Other values, and placeholders with any other
        // content such as "{name}", print the plain display text.
        if (placeholder.starts_with(":.") && v.is_number()) {
            std::uint64_t p = format_precision(placeholder.substr(2));
            // The failure discards the text built so far.
            if (p > kMaxPrecision) return fail(fmt::format("format: precision {} is too large", p));
            out += format_fixed(v.as_number(), static_cast<unsigned>(p));
            // take_display advances next itself; this branch bypasses it and must do so here.
            ++next;
        } else {
            take_display();
        }
    }
    return out;
}

std::string format_join(const std::vector<Value>& values) {
    std::string out;
    for (const Value& v : values) value_display(v, out);
    return out;
}

std::vector<std::string> print_color_args(const std::vector<Value>& args, std::size_t start) {
    std::vector<std::string> out;
    // A start beyond the end never enters the loop and gives an empty list.
    for (std::size_t i = start; i < args.size(); ++i) out.push_back(display_string(args[i]));
    return out;
}

// ---- clocks and the screen ----

double epoch_now() {
    using namespace std::chrono;
    auto since = system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0.0;
    // Whole seconds and the remainder are converted apart and then added. At present-day values a
    // double resolves steps of roughly a quarter of a microsecond.
    auto secs = duration_cast<seconds>(since);
    auto nanos = duration_cast<nanoseconds>(since - secs);
    return static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
}

std::int32_t xrandr_refresh_from_output(std::string_view output) {
    // The pieces below are views into this string, so it has to be a named local that outlives the
    // loop.
    std::string text = utf8_lossy(output);
    std::int32_t best = 0;
    // Trimming to digits and points strips the markers around a rate: "60.00*+" becomes "60.00".
    auto keep = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    for (std::string_view piece : split_unicode_space(text)) {
        if (piece.find('*') == std::string_view::npos) continue;
        while (!piece.empty() && !keep(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && !keep(piece.back())) piece.remove_suffix(1);
        double rate = 0;
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), rate);
        // A lone "*" is trimmed to nothing, and a piece with other characters inside stops the
        // parser early; both are skipped.
        if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size()) continue;
        // The range test sees the rounded rate: 1000.4 becomes 1000 and passes, while 1000.5
        // becomes 1001 and is dropped.
        std::int32_t r = to_i32(std::round(rate));
        if (r >= 24 && r <= 1000 && r > best) best = r;
    }
    return best > 0 ? best : 60;
}

namespace {

// Runs `argv` (looked up on PATH) with stdin and stderr on /dev/null; its standard output, or
// none when it cannot start or exits with a failure status.
std::optional<std::string> run_capture(const std::vector<const char*>& argv) {
    int pipe_fds[2];
    // Both ends close by themselves when the child executes the program. The copy that dup2 places
    // on descriptor 1 does not inherit the flag, so the child keeps just its standard output.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // argv must end with a null pointer. The call returns its error number directly, so errno is
    // not consulted.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()),
                          environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // No child exists in this case, so there is nothing to wait for.
    if (rc != 0) {
        ::close(pipe_fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buf[4096];
    // read reports the end only once every write end is closed, which is why the parent has closed
    // its own copy. Reading comes before waiting because a child that fills the pipe would block
    // and never exit.
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    // Collects the child so that it does not remain as a zombie, and retries when a signal
    // interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    // Death by a signal also counts as failure, and whatever was printed before it is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace

ScreenMode xrandr_current_mode() {
    // Only refresh is taken from the output; width and height keep the defaults of ScreenMode.
    ScreenMode mode;
    if (auto out = run_capture({"xrandr", "--current", nullptr}))
        mode.refresh = xrandr_refresh_from_output(*out);
    return mode;
}

// ---- noise ----

namespace {

constexpr std::uint8_t kPerlin[256] = {
#include "runtime/perlin_table.inc"
};

// The mask wraps any index into the table, so sums such as aa + 1 need no bounds check and the
// noise repeats every 256 cells on each axis.
std::uint32_t perm(std::uint32_t i) {
    return kPerlin[i & 255u];
}

struct LatticeCoord {
    std::uint32_t cell;  // floor(c) as i32, reinterpreted so sums wrap modulo 2^32
    float frac;
    // Interpolation weight derived from frac: 0 at 0, 0.5 at 0.5 and 1 at 1.
    float fade;
};

// floor, unlike truncation, sends -0.5 to cell -1 with frac 0.5, so cells keep the same
// orientation on both sides of zero. The polynomial has zero first and second derivatives at both
// ends, which hides the seams between cells.
LatticeCoord lattice(float c) {
    float f = std::floor(c);
    float t = c - f;
    return {static_cast<std::uint32_t>(to_i32(static_cast<double>(f))), t,
            t * t * t * (t * (t * 6 - 15) + 10)};
}

// Bit 3 of the hash selects which two offsets are used, and bits 0 and 1 choose their signs; the
// other bits have no effect. For h = 174 bits 3 and 1 are set and bit 0 is clear, so the result is
// v - w.
float grad(std::uint32_t h, float u, float v, float w) {
    float a = (h & 8) ? v : u;
    float b = (h & 8) ? w : v;
    return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}

float lerp(float t, float a, float b) {
    return a + t * (b - a);
}

}  // namespace

// Hashes the eight corners of the cell by chaining perm over x, then y, then z. a and b are the
// two x sides; the second letter of aa, ab, ba and bb gives the y side, and adding 1 to those
// moves to the far z side.
float perlin3(float x, float y, float z) {
    LatticeCoord lx = lattice(x), ly = lattice(y), lz = lattice(z);
    std::uint32_t a = perm(lx.cell) + ly.cell;
    std::uint32_t aa = perm(a) + lz.cell;
    std::uint32_t ab = perm(a + 1) + lz.cell;
    std::uint32_t b = perm(lx.cell + 1) + ly.cell;
    std::uint32_t ba = perm(b) + lz.cell;
    std::uint32_t bb = perm(b + 1) + lz.cell;
    float fx = lx.frac, fy = ly.frac, fz = lz.frac;
    // Each gradient takes the offset from its own corner, hence the - 1 on the upper sides. x is
    // blended first, then y, and z last.
    float near =
        lerp(ly.fade, lerp(lx.fade, grad(perm(aa), fx, fy, fz), grad(perm(ba), fx - 1, fy, fz)),
             lerp(lx.fade, grad(perm(ab), fx, fy - 1, fz), grad(perm(bb), fx - 1, fy - 1, fz)));
    float far = lerp(
        ly.fade,
        lerp(lx.fade, grad(perm(aa + 1), fx, fy, fz - 1), grad(perm(ba + 1), fx - 1, fy, fz - 1)),
        lerp(lx.fade, grad(perm(ab + 1), fx, fy - 1, fz - 1),
             grad(perm(bb + 1), fx - 1, fy - 1, fz - 1)));
    return lerp(lz.fade, near, far);
}

namespace {

// Distance in the hashed sequence between neighbouring rows: the next cell in x is n + 1 and the
// next in y is n + kRowStep.
constexpr std::uint32_t kRowStep = 2654435769u;

// Unsigned multiplication wraps by definition, so a given input hashes alike on every platform.
// The last factor scales the 32-bit result down to the unit range.
float hash_unit(std::uint32_t m) {
    std::uint32_t h = (m ^ (m >> 16)) * 73244475u;
    h ^= h >> 16;
    return static_cast<float>(h) * 0x1p-32f;
}

}  // namespace

float vnoise(std::uint32_t seed, float x, float y) {
    std::int32_t xi = to_i32(static_cast<double>(std::floor(x)));
    std::int32_t yi = to_i32(static_cast<double>(std::floor(y)));
    float fx = x - static_cast<float>(xi);
    float fy = y - static_cast<float>(yi);
    // Negative cells convert modulo 2^32, so n + 1 and n + kRowStep still name the right
    // neighbours across zero.
    std::uint32_t n = static_cast<std::uint32_t>(xi) + seed * 1234567891u +
                      static_cast<std::uint32_t>(yi) * kRowStep;
    float c00 = hash_unit(n), c10 = hash_unit(n + 1);
    float c01 = hash_unit(n + kRowStep), c11 = hash_unit(n + kRowStep + 1);
    // The weight 3t^2 - 2t^3 has zero slope at both ends, so neighbouring cells join without a
    // crease.
    float sx = fx * fx * (3 - 2 * fx);
    float sy = fy * fy * (3 - 2 * fy);
    // Bilinear blend, multiplied out. With both weights 0 it leaves c00, and with both 1 the terms
    // cancel to c11.
    return c00 + (c10 - c00) * sx + (c01 - c00) * sy + (c00 - c10 - c01 + c11) * sx * sy;
}

// ---- decoding ----

namespace {

// Cannot clash with a decoded symbol, whose values run from 0 to 63.
constexpr std::uint8_t kInvalid = 0xFF;

// Built at compile time with an entry for each byte value, so any input byte is a valid index. "="
// is not in the alphabet and stays invalid.
constexpr auto kBase64Table = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(kInvalid);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return t;
}();

// fmt prints an unsigned char as a number, so "*" appears as 42.
std::string invalid_symbol(std::size_t offset, unsigned char b) {
    return fmt::format("Invalid symbol {}, offset {}.", b, offset);
}

// Standard base64 with canonical padding and no stray bits. Faults are reported as the common
// strict decoders word them: the first bad symbol in order (a lone bad last symbol first), then
// the length, then the padding, then stray bits in the last symbol.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view in) {
    const std::size_t rem = in.size() % 4;
    // Makes "eJzL!" report the bad symbol at offset 4 instead of its length of 5.
    if (rem == 1) {
        auto last = static_cast<unsigned char>(in.back());
        if (last != '=' && kBase64Table[last] == kInvalid)
            return fail(invalid_symbol(in.size() - 1, last));
    }
    // The last quad (complete or not) may hold padding; all quads before it must be plain.
    std::size_t body = in.size() - rem;
    // When the length is a multiple of 4 the last full quad is held back too: 8 characters give a
    // body of 4, and so do 6.
    if (rem == 0) body = body >= 4 ? body - 4 : 0;
    std::vector<std::uint8_t> out;
    out.reserve(in.size() / 4 * 3 + 3);
    for (std::size_t q = 0; q < body; q += 4) {
        std::uint32_t acc = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            auto b = static_cast<unsigned char>(in[q + k]);
            // Padding is invalid here as well, so "QQ==QQ==" fails at offset 2.
            if (kBase64Table[b] == kInvalid) return fail(invalid_symbol(q + k, b));
            acc = acc << 6 | kBase64Table[b];
        }
        // acc holds 24 bits, and each cast keeps the lowest 8 of the shifted value.
        out.push_back(static_cast<std::uint8_t>(acc >> 16));
        out.push_back(static_cast<std::uint8_t>(acc >> 8));
        out.push_back(static_cast<std::uint8_t>(acc));
    }
    std::uint8_t morsels[4] = {};
    std::size_t count = 0, pads = 0, first_pad = 0;
    unsigned char last_symbol = 0;
    for (std::size_t i = body; i < in.size(); ++i) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b == '=') {
            // One symbol carries 6 bits, less than a byte, so padding may begin at the third place
            // of the quad at the earliest.
            if (i - body < 2) return fail(invalid_symbol(i, b));
            if (pads++ == 0) first_pad = i;
            continue;
        }
        // A symbol after padding is blamed on the first "=": "QQ=Q" reports offset 2.
        if (pads > 0) return fail(invalid_symbol(first_pad, '='));
        if (kBase64Table[b] == kInvalid) return fail(invalid_symbol(i, b));
        last_symbol = b;
        morsels[count++] = kBase64Table[b];
    }
    if (!in.empty() && count < 2)
        return fail(fmt::format("Invalid input length: {}", body + count));
    // Symbols and padding together must fill the quad, which refuses "QQ" and "QQ=". Empty input
    // passes with 0.
    if ((pads + count) % 4 != 0) return fail("Invalid padding");
    // Places the symbols in the top 24 bits, so output bytes are read from the high end.
    std::uint32_t acc = std::uint32_t{morsels[0]} << 26 | std::uint32_t{morsels[1]} << 20 |
                        std::uint32_t{morsels[2]} << 14 | std::uint32_t{morsels[3]} << 8;
    const std::size_t tail_bytes = count * 6 / 8;
    // Masks the bits below the whole bytes. "QR==" gives acc 0x41100000 and one byte, so the mask
    // is 0x00FFFFFF and the leftover 0x100000 is refused; "QQ==" gives 0x41000000 and decodes to
    // "A".
    const std::uint32_t stray = tail_bytes >= 4 ? 0 : ~std::uint32_t{0} >> (tail_bytes * 8);
    if (count > 0 && (acc & stray) != 0)
        return fail(
            fmt::format("Invalid last symbol {}, offset {}.", last_symbol, body + count - 1));
    for (std::size_t k = 0; k < tail_bytes; ++k)
        out.push_back(static_cast<std::uint8_t>(acc >> (24 - 8 * k)));
    return out;
}

Result<std::vector<std::uint8_t>> zlib_inflate(const std::vector<std::uint8_t>& in) {
    // Zeroing leaves the allocator hooks null, which makes zlib use its default ones.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return fail("out of memory");
    // zlib only reads through next_in, but the field is not declared const by default.
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    std::vector<std::uint8_t> out;
    unsigned char buf[16384];
    int rc = Z_OK;
    // Decompresses in pieces of 16 KiB until zlib reports anything other than Z_OK.
    do {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
        // No progress with all input consumed means the stream was cut short.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) rc = Z_DATA_ERROR;
    } while (rc == Z_OK);
    // Runs before either return so that zlib's internal state is freed on success and failure
    // alike.
    inflateEnd(&zs);
    // zlib reports the end only after the stream's checksum has matched.
    if (rc == Z_STREAM_END) return out;
    return fail(rc == Z_MEM_ERROR ? "out of memory" : "corrupt deflate stream");
}

}  // namespace

Result<std::vector<std::uint8_t>> base64_inflate(std::string_view text) {
    // Only outer white space is forgiven; a line break inside the text is an invalid symbol.
    auto bytes = base64_decode(trim_unicode_space(text));
    if (!bytes) return fail("base64: " + bytes.error());
    auto out = zlib_inflate(*bytes);
    if (!out) return fail("inflate: " + out.error());
    return out;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `plus_digit` also accepts "%+d" for the single hexadecimal digit d, as a parser of unsigned
// numbers reads a sign; the URL builtin decodes that way, the query reader does not.
std::string decode_escapes(std::string_view text, bool plus_digit) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must exist, so a trailing "%" or "%4" is copied as it is.
        if (c == '%' && i + 2 < text.size()) {
            int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
            // "%+5" becomes the byte 5. If the second character is no digit, hi turns to -1 and
            // the escape stays as text.
            if (plus_digit && text[i + 1] == '+') hi = lo >= 0 ? 0 : -1;
            if (hi >= 0 && lo >= 0) {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        // A failed escape emits just its "%", and the next characters are read afresh, so "%+5x"
        // without plus_digit becomes "% 5x". A "+" decoded from "%2B" never gets here and stays a
        // plus.
        bytes += c == '+' ? ' ' : c;
    }
    // The UTF-8 check waits until all bytes are joined, since one character may span several
    // escapes, as in "%e2%82%ac".
    return utf8_lossy(bytes);
}

}  // namespace

std::string percent_decode(std::string_view text) {
    return decode_escapes(text, false);
}

std::string url_decode(std::string_view text) {
    return decode_escapes(text, true);
}

// ---- process arguments ----

std::vector<std::string> process_args() {
    // Initialised once, on the first call; C++ makes concurrent first calls wait for it.
    static const std::vector<std::string> args = [] {
        std::vector<std::string> v;
        // Linux ends each argument in this file with a NUL, so an empty argument shows as two in a
        // row and is kept as an empty string. A failed read gives an empty list.
        const std::string all = read_whole_file("/proc/self/cmdline").value_or("");
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            v.push_back(utf8_lossy(std::string_view(all).substr(start, end - start)));
            start = end + 1;
        }
        return v;
    }();
    return args;
}

std::string cli_arg_from(const std::vector<std::string>& args, std::string_view name,
                         std::string_view def) {
    std::string key = fmt::format("--{}", name);
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The first key decides, even when it is last and has no value. The next argument is taken
        // unexamined, so "--port --port" yields "--port".
        if (args[i] == key) return i + 1 < args.size() ? args[i + 1] : std::string(def);
    }
    return std::string(def);
}

std::string cli_arg(std::string_view name, std::string_view def) {
    return cli_arg_from(process_args(), name, def);
}

Value args_to_values() {
    return Value::list(strings_to_values(process_args()));
}

// ---- small helpers ----

double text_char_offset(std::string_view text, std::size_t byte_offset) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one for each character.
    // For "héllo" and offset 3 these are "h" and the first byte of "é", giving 2.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < byte_offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
    return static_cast<double>(chars);
}

std::string sanitize_ident(std::string_view text) {
    // Decimal digits, letter numbers and other numbers such as "½".
    constexpr std::uint32_t kNumeric = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
    std::string out;
    out.reserve(text.size());
    for_each_char(text, [&](char32_t c, std::string_view bytes) {
        auto u = static_cast<UChar32>(c);
        bool keep = u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & kNumeric) != 0;
        // An ill-formed byte is not a character of the text, whatever U+FFFD is.
        if (keep && !(c == kReplacementChar && bytes.size() == 1))
            out += bytes;
        else
            out += '_';
    });
    return out;
}

Value list_false_texts(std::string a, std::string b) {
    return Value::list({Value::boolean(false), Value::str(std::move(a)), Value::str(std::move(b))});
}

EvalResult write_file_error(std::string_view path, int os_error) {
    return EvalResult::runtime(fmt::format("write_file '{}': {}", path, os_error_text(os_error)));
}

int write_bytes_file(const std::string& path, std::string_view bytes, bool append) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    // The mode 0666 below is further reduced by the process's umask.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    Fd fd(::open(path.c_str(), flags, 0666));
    if (!fd.ok()) return errno;
    // write may accept only part of the data, so the view shrinks by what was taken. A failure
    // midway leaves the bytes already written in the file.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A write that makes no progress would otherwise repeat forever.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// ---- frame-rate report ----

FpsReportState& fps_report_state() {
    // Each thread reads the variable at its first use, so later changes to the environment do not
    // reach it.
    thread_local FpsReportState state = [] {
        FpsReportState s;
        const char* v = std::getenv("ZUNT_FPS");
        // Unset, empty and "0" mean off; other valid UTF-8, even "false", means on. The null test
        // must come first.
        s.enabled = v != nullptr && is_valid_utf8(v) && *v != '\0' && std::string_view(v) != "0";
        return s;
    }();
    return state;
}

void present_fps_tick() {
    FpsReportState& s = fps_report_state();
    if (!s.enabled) return;
    double now = epoch_now();
    // The first call only records the time. frames counts intervals, so the first report comes at
    // call 121.
    if (s.prev_time > 0) {
        s.seconds += now - s.prev_time;
        s.frames += 1;
    }
    s.prev_time = now;
    if (s.frames < 120) return;
    // The wall clock can be set back, so the sum may not be positive. For 120 intervals in 2
    // seconds the line shows 60.0 fps and 16.67 ms; frames is at least 120 here, so dividing by it
    // is sound.
    double fps = s.seconds > 0 ? static_cast<double>(s.frames) / s.seconds : 0.0;
    double ms = s.seconds * 1000.0 / static_cast<double>(s.frames);
    std::string line =
        fmt::format("[fps] {:.1f} fps  ({:.2f} ms/frame, wall, {} frames)\n", fps, ms, s.frames);
    std::fwrite(line.data(), 1, line.size(), stderr);
    // prev_time is kept, so the interval that spans two reports counts toward the next one.
    s.frames = 0;
    s.seconds = 0.0;
}

}  // namespace zunt
