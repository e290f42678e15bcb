// The SoundFont 2 reader: the RIFF walk, the preset data records, the generator merge of the two
// zone levels and the bank cache.
#include "sf2_bank.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zunt/common/fd.hpp"
#include "zunt/common/huge_pages.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw::dsp {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint16_t u16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) |
           (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}
std::string_view id_of(Bytes b, std::size_t at) {
    return {reinterpret_cast<const char*>(b.data() + at), 4};
}

// The bytes of a SoundFont at offsets, from memory or from a file, so that the chunk headers are
// read and checked before any body is: a large file that is no SoundFont costs a few small reads.
struct Source {
    std::uint64_t size = 0;
    // Reads exactly `n` bytes at `at` (within `size`) into `into`; the failure's text otherwise.
    std::function<Result<void>(std::uint64_t at, std::size_t n, void* into)> read;
};

// Where a chunk's body lies in the source, cut at the end of its container.
struct Span {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
};

// Chunks walked in one container before the file counts as broken: a SoundFont has a handful, a
// file of empty chunks would otherwise take billions of reads.
constexpr std::size_t kMostChunks = std::size_t{1} << 16;

// Each chunk from `at` up to `end` (id and body), in order.
template <typename Visit>
Result<void> walk_chunks(const Source& src, std::uint64_t at, std::uint64_t end, Visit visit) {
    std::size_t count = 0;
    while (at < end && end - at >= 8) {
        if (++count > kMostChunks) return fail("too many chunks");
        std::array<std::uint8_t, 8> head{};
        ZUNT_CHECK(src.read(at, head.size(), head.data()));
        const std::string id(reinterpret_cast<const char*>(head.data()), 4);
        const std::uint64_t size = u32(head, 4);
        const std::uint64_t body = at + 8;
        ZUNT_CHECK(visit(id, Span{body, std::min(size, end - body)}));
        const std::uint64_t next = body + size + (size & 1);
        if (next >= end) break;
        at = next;
    }
    return {};
}

// A fixed name field: bytes up to the first zero, as UTF-8 with invalid sequences replaced,
// trimmed of white space.
std::string name_text(Bytes b) {
    const auto zero = std::find(b.begin(), b.end(), std::uint8_t{0});
    b = b.first(static_cast<std::size_t>(zero - b.begin()));
    std::string out;
    std::size_t i = 0;
    while (i < b.size()) {
        const std::uint8_t c = b[i];
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
        bool ok = len != 0 && i + len <= b.size();
        std::uint32_t cp = len == 1   ? c
                           : len == 2 ? (c & 0x1F)
                           : len == 3 ? (c & 0x0F)
                                      : (c & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (b[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid too.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                   (len == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        if (ok) {
            out.append(reinterpret_cast<const char*>(b.data() + i), len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    const auto blank = [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
    const auto first = std::find_if_not(out.begin(), out.end(), blank);
    const auto last = std::find_if_not(out.rbegin(), out.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

struct Generator {
    std::uint16_t op;
    std::int16_t amount;
    std::uint8_t lo, hi;
};

// A zone: its generators as a range of the generator records.
struct ZoneGens {
    std::size_t begin, end;
};

struct PresetData {
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> chunks;

    Bytes get(std::string_view id) const { return chunks.find(id)->second; }
};

class Records {
  public:
    Records(Bytes bags, Bytes gens) : bags_(bags), gens_(gens) {}

    std::size_t bag_count() const { return bags_.size() / 4; }
    std::size_t gen_count() const { return gens_.size() / 4; }
    Generator gen(std::size_t i) const {
        const std::uint16_t amount = u16(gens_, i * 4 + 2);
        return {u16(gens_, i * 4), static_cast<std::int16_t>(amount),
                static_cast<std::uint8_t>(amount & 0xFF), static_cast<std::uint8_t>(amount >> 8)};
    }
    // The zones of a record whose bags run from `b` up to `c`.
    std::vector<ZoneGens> zones(std::size_t b, std::size_t c) const {
        std::vector<ZoneGens> out;
        for (std::size_t k = b; k < c && k + 1 < bag_count(); ++k) {
            const std::size_t from = u16(bags_, k * 4);
            const std::size_t to = std::min<std::size_t>(u16(bags_, (k + 1) * 4), gen_count());
            out.push_back(from < to ? ZoneGens{from, to} : ZoneGens{0, 0});
        }
        return out;
    }
    // The amount of the zone's first generator `op`.
    std::optional<std::uint16_t> first(ZoneGens z, std::uint16_t op) const {
        for (std::size_t i = z.begin; i < z.end; ++i)
            if (gen(i).op == op) return static_cast<std::uint16_t>(gen(i).amount);
        return std::nullopt;
    }

  private:
    Bytes bags_;
    Bytes gens_;
};

constexpr std::uint16_t kInstrumentOp = 41;
constexpr std::uint16_t kKeyRangeOp = 43;
constexpr std::uint16_t kVelRangeOp = 44;
constexpr std::uint16_t kSampleOp = 53;

// Operators that only an instrument zone sets (sample offsets, the instrument and sample links,
// ranges, key and velocity overrides, sample modes, exclusive class, root key).
constexpr bool instrument_only(std::uint16_t op) {
    return op <= 4 || op == 12 || op == 41 || (op >= 43 && op <= 47) || op == 50 || op == 53 ||
           op == 54 || op == 57 || op == 58;
}

// Writes a zone's generators into `g`: ranges set their bytes, every other operator its value.
void apply(const Records& recs, ZoneGens z, Sf2Generators& g, bool preset_level) {
    for (std::size_t i = z.begin; i < z.end; ++i) {
        const Generator gen = recs.gen(i);
        if (gen.op == kKeyRangeOp || gen.op == kVelRangeOp) {
            const auto lo = std::min<std::uint8_t>(gen.lo, 127);
            const auto hi = std::min<std::uint8_t>(gen.hi, 127);
            (gen.op == kKeyRangeOp ? g.key_low : g.vel_low) = lo;
            (gen.op == kKeyRangeOp ? g.key_high : g.vel_high) = hi;
        } else if (gen.op < kSf2Generators && !(preset_level && instrument_only(gen.op))) {
            g.value[gen.op] = gen.amount;
        }
    }
}

// A zone list with its global zone (the first, when it lacks `link`) taken out.
struct ZoneList {
    std::optional<ZoneGens> global;
    std::vector<ZoneGens> zones;
};

ZoneList zone_list(const Records& recs, std::size_t b, std::size_t c, std::uint16_t link) {
    ZoneList list;
    list.zones = recs.zones(b, c);
    if (!list.zones.empty() && !recs.first(list.zones.front(), link)) {
        list.global = list.zones.front();
        list.zones.erase(list.zones.begin());
    }
    return list;
}

float seconds(std::int32_t tc) {
    return tc <= -12000 ? 0.0f : std::exp2(static_cast<float>(tc) / 1200.0f);
}

// The bank's samples headers and presets; its sample data comes after.
Result<std::shared_ptr<Sf2Bank>> build(std::string name, const PresetData& pdta) {
    auto bank = std::make_shared<Sf2Bank>();
    bank->name = std::move(name);

    const Bytes shdr = pdta.get("shdr");
    const std::size_t sample_records = shdr.size() / 46;
    for (std::size_t i = 0; i + 1 < sample_records; ++i) {
        const Bytes r = shdr.subspan(i * 46, 46);
        Sf2SampleHeader h;
        h.name = name_text(r.first(20));
        h.start = u32(r, 20);
        h.end = u32(r, 24);
        h.loop_start = u32(r, 28);
        h.loop_end = u32(r, 32);
        h.sample_rate = std::max<std::uint32_t>(u32(r, 36), 1);
        h.sample_key = r[40];
        h.pitch_correction = static_cast<std::int8_t>(r[41]);
        bank->samples.push_back(std::move(h));
    }

    const Records inst_recs(pdta.get("ibag"), pdta.get("igen"));
    const Bytes inst = pdta.get("inst");
    std::vector<ZoneList> instruments;
    for (std::size_t i = 0; i + 1 < inst.size() / 22; ++i)
        instruments.push_back(
            zone_list(inst_recs, u16(inst, i * 22 + 20), u16(inst, (i + 1) * 22 + 20), kSampleOp));

    const Records preset_recs(pdta.get("pbag"), pdta.get("pgen"));
    const Bytes phdr = pdta.get("phdr");
    std::size_t zone_total = 0;
    for (std::size_t p = 0; p + 1 < phdr.size() / 38; ++p) {
        const Bytes r = phdr.subspan(p * 38, 38);
        Sf2Preset preset;
        preset.name = name_text(r.first(20));
        preset.program = u16(r, 20);
        preset.bank = u16(r, 22);
        const ZoneList pzones =
            zone_list(preset_recs, u16(r, 24), u16(phdr, (p + 1) * 38 + 24), kInstrumentOp);
        for (const ZoneGens pz : pzones.zones) {
            const auto which = preset_recs.first(pz, kInstrumentOp);
            if (!which || *which >= instruments.size()) continue;
            // The preset level: the local zone's values replace the global zone's.
            Sf2Generators pv;
            if (pzones.global) apply(preset_recs, *pzones.global, pv, true);
            apply(preset_recs, pz, pv, true);
            const ZoneList& izones = instruments[*which];
            for (const ZoneGens iz : izones.zones) {
                const auto sample = inst_recs.first(iz, kSampleOp);
                if (!sample || *sample >= bank->samples.size()) continue;
                Sf2Generators g = sf2_default_generators();
                if (izones.global) apply(inst_recs, *izones.global, g, false);
                apply(inst_recs, iz, g, false);
                for (std::uint16_t op = 0; op < kSf2Generators; ++op)
                    if (!instrument_only(op)) g.value[op] += pv.value[op];
                g.key_low = std::max(g.key_low, pv.key_low);
                g.key_high = std::min(g.key_high, pv.key_high);
                g.vel_low = std::max(g.vel_low, pv.vel_low);
                g.vel_high = std::min(g.vel_high, pv.vel_high);
                if (g.key_high < g.key_low || g.vel_high < g.vel_low) continue;
                if (++zone_total > kSf2MaxZones) return fail("too many zones");
                preset.zones.push_back(sf2_zone_voice_params(g, *sample));
            }
        }
        if (!preset.zones.empty()) bank->presets.push_back(std::move(preset));
    }
    std::stable_sort(bank->presets.begin(), bank->presets.end(),
                     [](const Sf2Preset& a, const Sf2Preset& b) {
                         return a.bank != b.bank ? a.bank < b.bank : a.program < b.program;
                     });
    return bank;
}

std::mutex g_cache_lock;
std::atomic<std::size_t> g_file_opens{0};
std::map<std::string, std::shared_ptr<const Sf2Bank>, std::less<>>& cache() {
    static std::map<std::string, std::shared_ptr<const Sf2Bank>, std::less<>> banks;
    return banks;
}

}  // namespace

Sf2Generators sf2_default_generators() {
    Sf2Generators g;
    g.value[8] = 13500;
    for (int op : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) g.value[op] = -12000;
    g.value[46] = g.value[47] = g.value[58] = -1;
    g.value[56] = 100;
    return g;
}

Sf2Zone sf2_zone_voice_params(const Sf2Generators& gens, std::uint32_t sample) {
    const auto& v = gens.value;
    const auto f = [&](int op) { return static_cast<float>(v[op]); };
    const auto offset = [&](int fine, int coarse) { return v[fine] + v[coarse] * 32768; };
    Sf2Zone z;
    z.sample = sample;
    z.pan = std::clamp(f(17) / 500.0f, -1.0f, 1.0f);
    z.attenuation = std::max(f(48) / 10.0f, 0.0f);
    z.tune = f(51) * 100.0f + f(52);
    z.scale_tuning = f(56);
    z.root_key = v[58];
    z.start_offset = offset(0, 4);
    z.end_offset = offset(1, 12);
    z.loop_start_offset = offset(2, 45);
    z.loop_end_offset = offset(3, 50);
    z.delay = seconds(v[33]);
    z.attack = seconds(v[34]);
    z.hold = seconds(v[35]);
    z.decay = std::min(std::exp2(f(36) / 1200.0f), 100.0f);
    z.sustain = std::clamp(f(37) / 10.0f, 0.0f, 100.0f);
    z.release = std::clamp(std::exp2(f(38) / 1200.0f), 0.0f, 100.0f);
    z.key_to_hold = f(39);
    z.key_to_decay = f(40);
    z.filter_cutoff = f(8);
    z.filter_q = std::clamp(f(9) / 10.0f, 0.0f, 96.0f);
    z.mod_lfo_delay = seconds(v[21]);
    z.mod_lfo_freq = 8.176f * std::exp2(f(22) / 1200.0f);
    z.vib_lfo_delay = seconds(v[23]);
    z.vib_lfo_freq = 8.176f * std::exp2(f(24) / 1200.0f);
    z.mod_lfo_to_pitch = f(5);
    z.vib_lfo_to_pitch = f(6);
    z.mod_lfo_to_filter = f(10);
    z.mod_lfo_to_volume = f(13) / 10.0f;
    z.key_override = v[46];
    z.velocity_override = v[47];
    z.exclusive_class = static_cast<std::uint16_t>(std::clamp(v[57], 0, 65535));
    z.key_low = gens.key_low;
    z.key_high = gens.key_high;
    z.vel_low = gens.vel_low;
    z.vel_high = gens.vel_high;
    z.sample_modes = static_cast<std::uint8_t>(v[54] & 0xFF);
    return z;
}

namespace {

// Records of a preset-data sub-chunk past which none can be reached: zones, instruments and
// samples are found through 16-bit indices, so 65,536 records and the terminal one are all a bank
// can use, and a hostile size costs no more than that.
constexpr std::uint64_t kMostRecords = 65'537;

std::uint64_t record_size(std::string_view id) {
    if (id == "phdr") return 38;
    if (id == "inst") return 22;
    if (id == "shdr") return 46;
    return 4;
}

// The most bytes of the bank's name that are read.
constexpr std::uint64_t kMostNameBytes = 4096;

Result<std::vector<std::uint8_t>> read_span(const Source& src, Span span, std::uint64_t most) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min(span.size, most)));
    if (!out.empty()) ZUNT_CHECK(src.read(span.at, out.size(), out.data()));
    return out;
}

// A bank from a source: the header, then the chunk headers, then the preset data, and the sample
// data last, so a file that is not a bank, or lacks a part, is refused before its bulk is read.
Result<std::shared_ptr<const Sf2Bank>> parse(const Source& src) {
    std::array<std::uint8_t, 12> head{};
    if (src.size < head.size()) return fail("not a SoundFont 2 file");
    ZUNT_CHECK(src.read(0, head.size(), head.data()));
    if (id_of(head, 0) != "RIFF" || id_of(head, 8) != "sfbk") return fail("not a SoundFont 2 file");
    std::optional<Span> inam;
    std::optional<Span> smpl;
    std::map<std::string, Span, std::less<>> pdta;
    const auto in_list = [&](const std::string& id, Span body) -> Result<void> {
        if (id != "LIST" || body.size < 12) return {};
        std::array<std::uint8_t, 4> kind{};
        ZUNT_CHECK(src.read(body.at, kind.size(), kind.data()));
        const std::string type(reinterpret_cast<const char*>(kind.data()), 4);
        return walk_chunks(src, body.at + 4, body.at + body.size,
                           [&](const std::string& sub, Span data) -> Result<void> {
                               if (type == "INFO" && sub == "INAM")
                                   inam = data;
                               else if (type == "sdta" && sub == "smpl")
                                   smpl = data;
                               else if (type == "pdta")
                                   pdta[sub] = data;
                               return {};
                           });
    };
    ZUNT_CHECK(walk_chunks(src, head.size(), src.size, in_list));
    if (!smpl) return fail("no sample data");
    for (std::string_view id : {"phdr", "pbag", "pgen", "inst", "ibag", "igen", "shdr"})
        if (!pdta.contains(id)) return fail(fmt::format("missing {}", id));

    PresetData records;
    for (const auto& [id, span] : pdta) {
        ZUNT_TRY(bytes, read_span(src, span, kMostRecords * record_size(id)));
        records.chunks[id] = std::move(bytes);
    }
    std::string name;
    if (inam) {
        ZUNT_TRY(bytes, read_span(src, *inam, kMostNameBytes));
        name = name_text(bytes);
    }
    ZUNT_TRY(bank, build(std::move(name), records));
    bank->data.resize(static_cast<std::size_t>(smpl->size / 2));
    // A General MIDI bank's samples fill over a hundred megabytes.
    advise_huge_pages(bank->data.data(), bank->data.size() * 2);
    if (!bank->data.empty())
        ZUNT_CHECK(src.read(smpl->at, bank->data.size() * 2, bank->data.data()));
    if constexpr (std::endian::native != std::endian::little)
        for (std::int16_t& sample : bank->data)
            sample = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(sample)));
    return std::shared_ptr<const Sf2Bank>(std::move(bank));
}

}  // namespace

Result<std::shared_ptr<const Sf2Bank>> sf2_parse(Bytes bytes) {
    const Source src{bytes.size(), [bytes](std::uint64_t at, std::size_t n, void* into) {
                         std::memcpy(into, bytes.data() + at, n);
                         return Result<void>{};
                     }};
    return parse(src);
}

Result<std::shared_ptr<const Sf2Bank>> sf2_load(const std::string& path) {
    {
        const std::lock_guard lock(g_cache_lock);
        if (const auto hit = cache().find(path); hit != cache().end()) return hit->second;
    }
    // Only regular files: a device such as /dev/zero has no end, a FIFO no writer. The file is
    // read piece by piece where the parse asks, never whole: its header and chunks are checked
    // before the samples are read, straight into the bank.
    ++g_file_opens;
    const auto opened = open_regular_file(path);
    if (!opened) return fail(fmt::format("{}: {}", path, os_error_text(opened.error())));
    Fd fd(*opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(fmt::format("{}: {}", path, os_error_text(errno)));
    const Source src{static_cast<std::uint64_t>(st.st_size),
                     [&](std::uint64_t at, std::size_t n, void* into) -> Result<void> {
                         auto* out = static_cast<char*>(into);
                         while (n > 0) {
                             const ssize_t got = ::pread(fd.get(), out, n, static_cast<off_t>(at));
                             if (got < 0 && errno == EINTR) continue;
                             if (got < 0)
                                 return fail(fmt::format("{}: {}", path, os_error_text(errno)));
                             if (got == 0)
                                 return fail(fmt::format("{}: shorter than it was", path));
                             out += got;
                             at += static_cast<std::uint64_t>(got);
                             n -= static_cast<std::size_t>(got);
                         }
                         return {};
                     }};
    auto bank = parse(src);
    if (!bank) return bank;
    const std::lock_guard lock(g_cache_lock);
    cache()[path] = *bank;
    return bank;
}

std::size_t sf2_file_opens() {
    return g_file_opens.load();
}

bool sf2_cached(const std::string& path) {
    const std::lock_guard lock(g_cache_lock);
    return cache().contains(path);
}

}  // namespace zunt::daw::dsp
