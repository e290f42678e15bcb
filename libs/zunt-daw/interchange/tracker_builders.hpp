#pragma once
// Test-side writers of small tracker modules: a byte buffer that grows as fields are set, a bit
// writer and the IT block compressor at the initial widths, and one builder per format that lays
// out the header and offset tables and appends records. Tests, the benchmark and the fuzz seeds
// make their modules with these; nothing here is part of the library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/daw/project.hpp"

namespace zunt::daw::testing {

struct ByteBuf {
    std::vector<std::uint8_t> b;
    void fit(std::size_t n) {
        if (b.size() < n) b.resize(n, 0);
    }
    void u8(std::size_t at, unsigned v) {
        fit(at + 1);
        b[at] = static_cast<std::uint8_t>(v);
    }
    void u16(std::size_t at, unsigned v) {
        u8(at, v & 255);
        u8(at + 1, (v >> 8) & 255);
    }
    void u32(std::size_t at, std::uint32_t v) {
        u16(at, v & 0xFFFF);
        u16(at + 2, v >> 16);
    }
    void be16(std::size_t at, unsigned v) {
        u8(at, (v >> 8) & 255);
        u8(at + 1, v & 255);
    }
    void text(std::size_t at, std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) u8(at + i, static_cast<std::uint8_t>(s[i]));
    }
    std::size_t append(const std::vector<std::uint8_t>& bytes) {
        const std::size_t at = b.size();
        b.insert(b.end(), bytes.begin(), bytes.end());
        return at;
    }
    std::size_t size() const { return b.size(); }
};

// Values of any width, least significant bit first.
struct BitWriter {
    std::vector<std::uint8_t> bytes;
    std::uint64_t bit = 0;
    void put(std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i, ++bit) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            if ((v >> i) & 1) bytes[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
    }
};

// One block: its u16 length, then the bits.
inline std::vector<std::uint8_t> it_block(const BitWriter& w) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(w.bytes.size() & 255),
                                  static_cast<std::uint8_t>(w.bytes.size() >> 8)};
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
}

// IT 2.14 compression of 16-bit frames (or 8-bit: the high bytes) at the initial width only.
inline std::vector<std::uint8_t> it_compress(const std::vector<std::int16_t>& frames,
                                             bool sixteen) {
    std::vector<std::uint8_t> out;
    const std::size_t block = sixteen ? 0x4000 : 0x8000;
    for (std::size_t start = 0; start < frames.size(); start += block) {
        BitWriter w;
        int previous = 0;
        for (std::size_t i = start; i < frames.size() && i < start + block; ++i) {
            const int value = sixteen ? frames[i] : frames[i] >> 8;
            const int delta = value - previous;
            previous = value;
            if (sixteen)
                w.put(static_cast<std::uint32_t>(delta) & 0xFFFF, 17);
            else
                w.put(static_cast<std::uint32_t>(delta) & 0xFF, 9);
        }
        const auto bytes = it_block(w);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// IT / MPTM: header, orders and the three offset tables, records appended after them.
struct ItBuilder {
    ByteBuf f;
    std::size_t orders, instruments, samples, patterns;
    ItBuilder(const std::vector<std::uint8_t>& order_bytes, std::size_t instrument_count,
              std::size_t sample_count, std::size_t pattern_count, std::uint8_t flags = 0)
        : orders(order_bytes.size()),
          instruments(instrument_count),
          samples(sample_count),
          patterns(pattern_count) {
        f.text(0, "IMPM");
        f.text(4, "it fixture");
        f.u16(32, static_cast<unsigned>(orders));
        f.u16(34, static_cast<unsigned>(instruments));
        f.u16(36, static_cast<unsigned>(samples));
        f.u16(38, static_cast<unsigned>(patterns));
        f.u16(40, 0x0214);  // made with, and for, Impulse Tracker 2.14
        f.u16(42, 0x0214);
        f.u8(44, flags | 1);
        f.u8(48, 128);
        f.u8(49, 48);
        f.u8(50, 6);
        f.u8(51, 125);
        for (int c = 0; c < 64; ++c) f.u8(64 + c, 32);
        for (std::size_t i = 0; i < orders; ++i) f.u8(192 + i, order_bytes[i]);
        f.fit(pattern_slot(patterns));
    }
    std::size_t instrument_slot(std::size_t i) const { return 192 + orders + 4 * i; }
    std::size_t sample_slot(std::size_t i) const { return instrument_slot(instruments) + 4 * i; }
    std::size_t pattern_slot(std::size_t i) const { return sample_slot(samples) + 4 * i; }

    struct Sample {
        std::uint8_t flags = 1 | 2;  // has data, 16-bit
        std::uint8_t convert = 1;    // signed
        std::uint8_t global = 64, volume = 64, pan = 32;
        std::uint32_t length = 0, loop_begin = 0, loop_end = 0, sustain_begin = 0, sustain_end = 0;
        std::uint32_t c5 = 8363;
        std::string_view name = "sample";
    };
    // The sample header in slot `i` and its data right after it.
    std::size_t add_sample(std::size_t i, const Sample& s, const std::vector<std::uint8_t>& data) {
        ByteBuf h;
        h.text(0, "IMPS");
        h.u8(17, s.global);
        h.u8(18, s.flags);
        h.u8(19, s.volume);
        h.text(20, s.name);
        h.u8(46, s.convert);
        h.u8(47, s.pan);
        h.u32(48, s.length);
        h.u32(52, s.loop_begin);
        h.u32(56, s.loop_end);
        h.u32(60, s.c5);
        h.u32(64, s.sustain_begin);
        h.u32(68, s.sustain_end);
        const std::size_t at = f.size();
        h.u32(72, static_cast<std::uint32_t>(at + 80));
        h.fit(80);
        f.append(h.b);
        f.append(data);
        f.u32(sample_slot(i), static_cast<std::uint32_t>(at));
        return at;
    }
    // An instrument whose keyboard plays sample_for(note) (0 none) at the key itself.
    template <typename Keyboard>
    std::size_t add_instrument(std::size_t i, Keyboard sample_for, std::uint8_t pan = 0x80,
                               std::uint16_t fade_out = 0) {
        ByteBuf h;
        h.text(0, "IMPI");
        h.u16(20, fade_out);
        h.u8(24, 128);
        h.u8(25, pan);
        h.text(32, "instrument");
        for (int j = 0; j < 120; ++j) {
            h.u8(64 + 2 * j, static_cast<unsigned>(j));
            h.u8(65 + 2 * j, static_cast<unsigned>(sample_for(j)));
        }
        h.fit(554);
        const std::size_t at = f.append(h.b);
        f.u32(instrument_slot(i), static_cast<std::uint32_t>(at));
        return at;
    }
    std::size_t add_pattern(std::size_t i, unsigned rows, const std::vector<std::uint8_t>& packed) {
        ByteBuf h;
        h.u16(0, static_cast<unsigned>(packed.size()));
        h.u16(2, rows);
        h.fit(8);
        const std::size_t at = f.append(h.b);
        f.append(packed);
        f.u32(pattern_slot(i), static_cast<std::uint32_t>(at));
        return at;
    }
};

// XM: the 336-byte header (a header size of 276), then patterns and instruments in order.
struct XmBuilder {
    ByteBuf f;
    explicit XmBuilder(unsigned channels, unsigned patterns, unsigned instruments,
                       const std::vector<std::uint8_t>& orders, unsigned tempo = 125) {
        f.text(0, "Extended Module: ");
        f.text(17, "xm fixture");
        f.u8(37, 0x1A);
        f.u16(58, 0x0104);
        f.u32(60, 276);
        f.u16(64, static_cast<unsigned>(orders.size()));
        f.u16(68, channels);
        f.u16(70, patterns);
        f.u16(72, instruments);
        f.u16(74, 1);
        f.u16(76, 6);
        f.u16(78, tempo);
        for (std::size_t i = 0; i < orders.size(); ++i) f.u8(80 + i, orders[i]);
        f.fit(336);
    }
    void add_pattern(unsigned rows, const std::vector<std::uint8_t>& packed) {
        ByteBuf h;
        h.u32(0, 9);
        h.u16(5, rows);
        h.u16(7, static_cast<unsigned>(packed.size()));
        h.fit(9);
        f.append(h.b);
        f.append(packed);
    }
    struct Sample {
        std::vector<std::uint8_t> data;  // as stored: deltas
        std::uint32_t loop_start = 0, loop_length = 0;
        std::uint8_t type = 0, volume = 64, pan = 128;
        std::int8_t finetune = 0, relative = 0;
        std::string_view name = "xm sample";
    };
    // An instrument whose samples play on the keys that sample_for(note) names.
    void add_instrument(const std::vector<Sample>& samples, std::uint16_t fade_out = 0,
                        std::vector<std::uint8_t> keymap = {}) {
        ByteBuf h;
        h.u32(0, samples.empty() ? 29 : 243);
        h.text(4, "xm instrument");
        h.u16(27, static_cast<unsigned>(samples.size()));
        if (!samples.empty()) {
            h.u32(29, 40);
            for (std::size_t j = 0; j < keymap.size() && j < 96; ++j) h.u8(33 + j, keymap[j]);
            h.u16(239, fade_out);
            h.fit(243);
        }
        f.append(h.b);
        for (const Sample& s : samples) {
            ByteBuf sh;
            sh.u32(0, static_cast<std::uint32_t>(s.data.size()));
            sh.u32(4, s.loop_start);
            sh.u32(8, s.loop_length);
            sh.u8(12, s.volume);
            sh.u8(13, static_cast<std::uint8_t>(s.finetune));
            sh.u8(14, s.type);
            sh.u8(15, s.pan);
            sh.u8(16, static_cast<std::uint8_t>(s.relative));
            sh.text(18, s.name);
            sh.fit(40);
            f.append(sh.b);
        }
        for (const Sample& s : samples) f.append(s.data);
    }
};

// Periods of a few notes for the MOD fixture.
inline constexpr unsigned kModFixturePeriods[5] = {428, 381, 320, 285, 214};

// MOD: 31 sample headers, the order table, the tag, patterns of 64 rows, then sample data.
struct ModBuilder {
    ByteBuf f;
    unsigned channels;
    std::vector<std::vector<std::uint8_t>> sample_data = std::vector<std::vector<std::uint8_t>>(31);
    ModBuilder(std::string_view tag, unsigned channel_count,
               const std::vector<std::uint8_t>& orders, unsigned song_length)
        : channels(channel_count) {
        f.text(0, "mod fixture");
        f.u8(950, song_length);
        for (std::size_t i = 0; i < orders.size(); ++i) f.u8(952 + i, orders[i]);
        f.text(1080, tag);
        unsigned patterns = 0;
        for (std::uint8_t o : orders) patterns = std::max(patterns, o + 1u);
        f.fit(1084 + std::size_t{patterns} * 64 * channels * 4);
    }
    std::size_t cell_at(unsigned pattern, unsigned row, unsigned channel) const {
        return 1084 + ((std::size_t{pattern} * 64 + row) * channels + channel) * 4;
    }
    void cell(unsigned pattern, unsigned row, unsigned channel, unsigned period,
              unsigned instrument, unsigned effect, unsigned param) {
        const std::size_t at = cell_at(pattern, row, channel);
        f.u8(at, (instrument & 0xF0) | ((period >> 8) & 15));
        f.u8(at + 1, period & 255);
        f.u8(at + 2, ((instrument & 15) << 4) | (effect & 15));
        f.u8(at + 3, param);
    }
    void sample(unsigned k, std::string_view name, const std::vector<std::uint8_t>& data,
                unsigned loop_start_words = 0, unsigned loop_length_words = 1,
                unsigned volume = 64) {
        const std::size_t h = 20 + 30 * std::size_t{k};
        f.text(h, name);
        f.be16(h + 22, static_cast<unsigned>(data.size() / 2));
        f.u8(h + 25, volume);
        f.be16(h + 26, loop_start_words);
        f.be16(h + 28, loop_length_words);
        sample_data[k] = data;
    }
    std::vector<std::uint8_t> bytes() const {
        ByteBuf out = f;
        for (const auto& d : sample_data) out.append(d);
        return out.b;
    }
};

// S3M: header, orders and parapointers; instruments and patterns appended at 16-byte bounds.
struct S3mBuilder {
    ByteBuf f;
    std::size_t orders, instruments, patterns;
    S3mBuilder(const std::vector<std::uint8_t>& channel_settings,
               const std::vector<std::uint8_t>& order_bytes, std::size_t instrument_count,
               std::size_t pattern_count)
        : orders(order_bytes.size()), instruments(instrument_count), patterns(pattern_count) {
        f.text(0, "s3m fixture");
        f.u8(28, 0x1A);
        f.u8(29, 16);
        f.u16(32, static_cast<unsigned>(orders));
        f.u16(34, static_cast<unsigned>(instruments));
        f.u16(36, static_cast<unsigned>(patterns));
        f.u16(40, 0x1320);
        f.u16(42, 2);
        f.text(44, "SCRM");
        f.u8(48, 64);
        f.u8(49, 6);
        f.u8(50, 125);
        f.u8(51, 0xB0);
        for (int c = 0; c < 32; ++c)
            f.u8(64 + c, c < static_cast<int>(channel_settings.size()) ? channel_settings[c] : 255);
        for (std::size_t i = 0; i < orders; ++i) f.u8(96 + i, order_bytes[i]);
        f.fit(96 + orders + 2 * (instruments + patterns));
    }
    std::size_t aligned_end() {
        f.fit((f.size() + 15) / 16 * 16);
        return f.size();
    }
    // A PCM instrument (8-bit unsigned unless flags say 16-bit) with its data after it.
    void add_sample(std::size_t i, const std::vector<std::uint8_t>& data, std::uint32_t frames,
                    std::uint8_t flags = 0, std::uint32_t loop_begin = 0,
                    std::uint32_t loop_end = 0, std::uint8_t type = 1) {
        const std::size_t at = aligned_end();
        f.u16(96 + orders + 2 * i, static_cast<unsigned>(at / 16));
        f.u8(at, type);
        f.u32(at + 16, frames);
        f.u32(at + 20, loop_begin);
        f.u32(at + 24, loop_end);
        f.u8(at + 28, 48);
        f.u8(at + 31, flags);
        f.u32(at + 32, 8363);
        f.text(at + 48, "s3m sample");
        f.text(at + 76, "SCRS");
        f.fit(at + 80);
        const std::size_t data_at = aligned_end();
        f.u8(at + 13, static_cast<unsigned>(data_at >> 20));
        f.u16(at + 14, static_cast<unsigned>((data_at >> 4) & 0xFFFF));
        f.append(data);
    }
    void add_pattern(std::size_t i, const std::vector<std::uint8_t>& packed) {
        const std::size_t at = aligned_end();
        f.u16(96 + orders + 2 * (instruments + i), static_cast<unsigned>(at / 16));
        f.u16(at, static_cast<unsigned>(packed.size() + 2));
        f.append(packed);
    }
};

// Synthetic sounds for the fixtures: a saw, a square, a kick swept from high to low, noise.
inline std::vector<std::int16_t> fixture_sound(int kind, std::size_t frames) {
    std::vector<std::int16_t> out(frames);
    std::uint32_t seed = 12345;
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0;
        if (kind == 0) v = static_cast<double>(i % 32) / 16.0 - 1.0;
        if (kind == 1) v = (i / 16) % 2 ? 0.5 : -0.5;
        if (kind == 2) {
            phase += 0.02 + 0.3 * static_cast<double>(frames - i) / static_cast<double>(frames);
            v = (phase - 6.283185307179586 *
                                 static_cast<double>(static_cast<long>(phase / 6.283185307179586)) <
                         3.14159
                     ? 0.8
                     : -0.8);
        }
        if (kind == 3) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<double>((seed >> 16) & 0x7FFF) / 16384.0 - 1.0;
        }
        out[i] = static_cast<std::int16_t>(v * 30000.0);
    }
    return out;
}

inline std::vector<std::uint8_t> high_bytes(const std::vector<std::int16_t>& frames) {
    std::vector<std::uint8_t> out;
    for (std::int16_t f : frames) out.push_back(static_cast<std::uint8_t>((f >> 8) & 255));
    return out;
}

inline std::vector<std::uint8_t> little_endian(const std::vector<std::int16_t>& frames) {
    std::vector<std::uint8_t> out;
    for (std::int16_t f : frames) {
        out.push_back(static_cast<std::uint8_t>(f & 255));
        out.push_back(static_cast<std::uint8_t>((f >> 8) & 255));
    }
    return out;
}

// One small module of each format, every sound in it, a few notes and effects in each pattern.
inline std::vector<std::uint8_t> fixture_mod() {
    ModBuilder mod("M.K.", 4, {0, 1, 0}, 3);
    for (unsigned k = 0; k < 4; ++k) {
        mod.sample(k, "sound", high_bytes(fixture_sound(static_cast<int>(k), 64)), 8,
                   k < 2 ? 24 : 1);
        mod.cell(0, 4 * k, k, kModFixturePeriods[k], k + 1, k == 3 ? 12 : 0, 0x20 + k);
        mod.cell(1, 8 * k, k, kModFixturePeriods[k + 1], k + 1, 10, 0x03);
    }
    mod.cell(1, 63, 0, 0, 0, 13, 0);
    return mod.bytes();
}

inline std::vector<std::uint8_t> fixture_s3m() {
    S3mBuilder s3m({0, 8, 1, 9}, {0, 1, 255}, 4, 2);
    std::vector<std::uint8_t> rows;
    for (std::uint8_t r = 0; r < 64; ++r) {
        if (r % 8 == 0) {
            const std::uint8_t c = (r / 8) % 4;
            rows.insert(rows.end(), {static_cast<std::uint8_t>(0xE0 | c),
                                     static_cast<std::uint8_t>(0x40 + r / 8),
                                     static_cast<std::uint8_t>(c + 1), 40, 4, 0x0F});
        }
        rows.push_back(0);
    }
    s3m.add_pattern(0, rows);
    std::vector<std::uint8_t> second{0xA1, 19, 0xC2, 0x42, 0x30, 2};
    second.resize(second.size() + 64, 0);
    s3m.add_pattern(1, second);
    for (int k = 0; k < 4; ++k) {
        const auto sound = fixture_sound(k, 64);
        std::vector<std::uint8_t> data = k % 2 ? little_endian(sound) : high_bytes(sound);
        if (k % 2 == 0)
            for (auto& b : data) b ^= 0x80;  // unsigned 8-bit
        else
            for (std::size_t i = 1; i < data.size(); i += 2) data[i] ^= 0x80;  // unsigned 16-bit
        s3m.add_sample(static_cast<std::size_t>(k), data, 64,
                       static_cast<std::uint8_t>((k % 2 ? 4 : 0) | 1), 8, 64);
    }
    return s3m.f.b;
}

inline std::vector<std::uint8_t> xm_deltas(const std::vector<std::int16_t>& frames, bool sixteen) {
    std::vector<std::uint8_t> out;
    int previous = 0;
    for (std::int16_t f : frames) {
        const int value = sixteen ? f : f >> 8;
        const int delta = value - previous;
        previous = value;
        out.push_back(static_cast<std::uint8_t>(delta & 255));
        if (sixteen) out.push_back(static_cast<std::uint8_t>((delta >> 8) & 255));
    }
    return out;
}

inline std::vector<std::uint8_t> fixture_xm() {
    XmBuilder xm(4, 2, 2, {0, 1, 0});
    std::vector<std::uint8_t> rows;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 4; ++c) {
            if ((r + c) % 4 == 0)
                rows.insert(rows.end(), {static_cast<std::uint8_t>(37 + r),
                                         static_cast<std::uint8_t>(1 + c % 2), 0x40, 0x0A, 0x02});
            else
                rows.push_back(0x80);
        }
    xm.add_pattern(16, rows);
    xm.add_pattern(8, {0x9F, 97, 2, 0xC4, 14, 0x91, 0x83, 49, 1});
    std::vector<XmBuilder::Sample> first, second;
    for (int k = 0; k < 2; ++k) {
        XmBuilder::Sample s{xm_deltas(fixture_sound(k, 64), k == 1)};
        s.type = static_cast<std::uint8_t>(k == 1 ? 16 | 2 : 1);
        s.loop_start = 8;
        s.loop_length = 32;
        first.push_back(s);
    }
    for (int k = 2; k < 4; ++k) second.push_back({xm_deltas(fixture_sound(k, 64), false)});
    std::vector<std::uint8_t> keymap(96, 0);
    for (int j = 48; j < 96; ++j) keymap[j] = 1;
    xm.add_instrument(first, 512, keymap);
    xm.add_instrument(second, 0, keymap);
    return xm.f.b;
}

inline std::vector<std::uint8_t> fixture_it(bool compressed) {
    ItBuilder it({0, 1, 255}, 2, 4, 2, 4);
    for (std::size_t k = 0; k < 4; ++k) {
        ItBuilder::Sample s;
        s.length = 64;
        s.loop_begin = 8;
        s.loop_end = 64;
        s.flags = static_cast<std::uint8_t>(1 | 16 | (k % 2 ? 2 : 0) | (compressed ? 8 : 0));
        const auto sound = fixture_sound(static_cast<int>(k), 64);
        const bool sixteen = k % 2;
        s.convert = static_cast<std::uint8_t>(1);
        it.add_sample(k, s,
                      compressed ? it_compress(sound, sixteen)
                      : sixteen  ? little_endian(sound)
                                 : high_bytes(sound));
    }
    it.add_instrument(
        0, [](int note) { return note < 60 ? 1 : 2; }, 32, 256);
    it.add_instrument(1, [](int note) { return note < 60 ? 3 : 4; });
    std::vector<std::uint8_t> rows;
    for (std::uint8_t r = 0; r < 32; ++r) {
        if (r % 4 == 0)
            rows.insert(rows.end(), {static_cast<std::uint8_t>(0x81 + (r / 4) % 3), 0x0F,
                                     static_cast<std::uint8_t>(48 + r),
                                     static_cast<std::uint8_t>(1 + r % 2), 64, 4, 0x0F});
        rows.push_back(0);
    }
    it.add_pattern(0, 32, rows);
    std::vector<std::uint8_t> second{0x81, 0x0B, 0xFF, 200, 19, 0xC2};
    second.resize(second.size() + 16, 0);
    it.add_pattern(1, 16, second);
    return it.f.b;
}

// ---- hostile modules: small files that ask for much ----

// An S3M of `size` bytes whose `aliases` instrument pointers all name one sample header, its
// 8-bit sample reading the whole file from the first byte: every alias decodes `size` frames.
inline std::vector<std::uint8_t> s3m_aliased_sample(std::size_t aliases, std::uint32_t size) {
    S3mBuilder s3m({0}, {0}, aliases, 0);
    const std::size_t at = s3m.aligned_end();
    s3m.f.u8(at, 1);  // a PCM sample at offset 0
    s3m.f.u32(at + 16, size);
    s3m.f.u32(at + 32, 8363);
    s3m.f.text(at + 76, "SCRS");
    s3m.f.fit(at + 80);
    for (std::size_t i = 0; i < aliases; ++i)
        s3m.f.u16(96 + 1 + 2 * i, static_cast<unsigned>(at / 16));
    s3m.f.fit(size);
    return s3m.f.b;
}

// The IT form: `aliases` sample slots naming one header whose 8-bit sample reads the whole file
// of `size` bytes from the first byte.
inline std::vector<std::uint8_t> it_aliased_sample(std::size_t aliases, std::uint32_t size) {
    ItBuilder it({0}, 0, aliases, 0);
    ItBuilder::Sample s;
    s.flags = 1;
    s.length = size;
    const std::size_t at = it.add_sample(0, s, {});
    it.f.u32(at + 72, 0);
    for (std::size_t i = 1; i < aliases; ++i)
        it.f.u32(it.sample_slot(i), static_cast<std::uint32_t>(at));
    it.f.fit(size);
    return it.f.b;
}

// An IT at speed 255 whose one pattern of `rows` rows, played `plays` times, holds a delayed note
// (SDF) on each of the 64 channels in every row and no instrument: nothing sounds, but every
// channel waits through every tick of every row. Each row after the second takes one byte a
// cell, so at most 1,001 rows fit the pattern's 16-bit length.
inline std::vector<std::uint8_t> it_delayed_notes(unsigned rows, std::size_t plays) {
    ItBuilder it(std::vector<std::uint8_t>(plays, 0), 0, 0, 1);
    it.f.u8(50, 255);
    std::vector<std::uint8_t> packed;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < 64; ++c) {
            if (r == 0)  // note and command
                packed.insert(packed.end(),
                              {static_cast<std::uint8_t>(0x81 + c), 0x09, 60, 19, 0xDF});
            else if (r == 1)  // the last note and command from now on
                packed.insert(packed.end(), {static_cast<std::uint8_t>(0x81 + c), 0x90});
            else
                packed.push_back(static_cast<std::uint8_t>(1 + c));
        }
        packed.push_back(0);
    }
    it.add_pattern(0, rows, packed);
    return it.f.b;
}

// A 9.5 KB MOD of 8 patterns, each a note in every cell of its 4 channels, played in turn over
// 128 orders: in every pattern channel c loops rows 0 to 63 - c fifteen times, so the loops nest
// four deep (65,536 passes of a pattern). With `retrigger` every cell retriggers its note on each
// of 31 ticks a row.
inline std::vector<std::uint8_t> mod_dense_loops(bool retrigger) {
    std::vector<std::uint8_t> orders(128);
    for (std::size_t i = 0; i < orders.size(); ++i) orders[i] = static_cast<std::uint8_t>(i % 8);
    ModBuilder mod("M.K.", 4, orders, 128);
    mod.sample(0, "tone", std::vector<std::uint8_t>(256, 0x40), 0, 128);
    for (unsigned p = 0; p < 8; ++p)
        for (unsigned r = 0; r < 64; ++r)
            for (unsigned c = 0; c < 4; ++c) {
                unsigned effect = retrigger ? 0x0E : 0, param = retrigger ? 0x91 : 0;
                if (r == 0 && c == 0 && retrigger) effect = 0x0F, param = 31;
                if (r == 0 && c != 0) effect = 0x0E, param = 0x60;
                if (r == 63 - c) effect = 0x0E, param = 0x6F;
                mod.cell(p, r, c, 428 - 16 * c - r, 1, effect, param);
            }
    return mod.bytes();
}

// An IT of `instruments` instruments, each playing one note, whose keyboards spread over
// `samples` sample headers that all name one 8-bit sample of `frames` frames.
inline std::vector<std::uint8_t> it_aliased_instruments(std::size_t instruments,
                                                        std::size_t samples, std::uint32_t frames) {
    ItBuilder it({0}, instruments, samples, 1, 4);
    ItBuilder::Sample s;
    s.flags = 1;
    s.length = frames;
    const std::size_t first = it.add_sample(0, s, std::vector<std::uint8_t>(frames, 0x40));
    for (std::size_t k = 1; k < samples; ++k) {
        const std::size_t at = it.add_sample(k, s, {});
        it.f.u32(at + 72, static_cast<std::uint32_t>(first + 80));
    }
    for (std::size_t i = 0; i < instruments; ++i)
        it.add_instrument(i, [&](int note) { return 1 + static_cast<int>(note % samples); });
    std::vector<std::uint8_t> packed;
    for (std::size_t i = 0; i < instruments; ++i) {
        packed.insert(packed.end(), {0x81, 0x03, static_cast<std::uint8_t>(i % 120),
                                     static_cast<std::uint8_t>(i + 1)});
        packed.push_back(0);
    }
    it.add_pattern(0, static_cast<unsigned>(std::max<std::size_t>(instruments, 1)), packed);
    return it.f.b;
}

// A fuzzer's find: "IMPM", 35 '0' bytes and a carriage return. The 40 bytes ask for 3,376
// patterns, 12,336 instruments and samples and 12,336 orders, none of them in the file.
inline std::vector<std::uint8_t> it_forty_bytes_of_claims() {
    std::vector<std::uint8_t> bytes = {'I', 'M', 'P', 'M'};
    bytes.resize(39, '0');
    bytes.push_back('\r');
    return bytes;
}

// `patterns` IT patterns of `rows` rows, each holding key 60 on channel 64 at each row of
// `written` (rising) and nothing else, about a byte a row; only the first pattern is played.
inline std::vector<std::uint8_t> it_written_at(std::size_t patterns, unsigned rows,
                                               const std::vector<unsigned>& written) {
    std::vector<std::uint8_t> packed;
    unsigned row = 0;
    for (unsigned r : written) {
        packed.insert(packed.end(), r - row, 0);
        packed.insert(packed.end(), {0xC0, 1, 60, 0});
        row = r + 1;
    }
    ItBuilder it({0}, 0, 0, patterns);
    for (std::size_t p = 0; p < patterns; ++p) it.add_pattern(p, rows, packed);
    return it.f.b;
}

// The bytes of a file (none when it cannot be read): the small modules of the tests' folder.
inline std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An XM at speed 31 whose `channels` channels start a note of its one sampled instrument on the
// first row and hold a vibrato (speed 8, depth 15) on every row of its 256-row pattern, which the
// order list names `passes` times: about 31 pitch points a row and channel.
inline std::vector<std::uint8_t> xm_vibrato_everywhere(unsigned channels, unsigned passes) {
    XmBuilder xm(channels, 1, 1, std::vector<std::uint8_t>(passes, 0));
    xm.f.u16(76, 31);
    std::vector<std::uint8_t> rows;
    for (unsigned r = 0; r < 256; ++r)
        for (unsigned c = 0; c < channels; ++c) {
            if (r == 0)
                rows.insert(rows.end(), {0x9B, 49, 1, 4, 0x8F});
            else
                rows.insert(rows.end(), {0x98, 4, 0x8F});
        }
    xm.add_pattern(256, rows);
    XmBuilder::Sample saw{xm_deltas(fixture_sound(0, 64), false)};
    saw.type = 1;
    saw.loop_length = 64;
    xm.add_instrument({saw});
    return xm.f.b;
}

// Seconds of a song of `length_beats` beats through a tempo map that starts at beat 0.
inline double song_seconds(const std::vector<TempoPoint>& map, double length_beats) {
    double seconds = 0;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const double end = i + 1 < map.size() ? map[i + 1].beat : length_beats;
        seconds += (end - map[i].beat) * 60 / map[i].bpm;
    }
    return seconds;
}

}  // namespace zunt::daw::testing
