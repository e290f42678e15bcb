/*
 * Turns a description held in public vectors into the bytes of a SoundFont file. A test fills or
 * adjusts a writer, `bytes` lays out the whole RIFF tree in memory without changing it, and
 * `write_bytes` puts the result on disk. Entries refer to each other by index: preset zones name
 * instruments, instrument zones name samples, and samples point into `data`. These links are
 * written as given, so adding or reordering entries means keeping the indices in step.
 */
#pragma once
// Test helper: writes small SoundFont 2 files from a plain description (samples, instruments and
// presets with their zones' generators), with the terminal records and bag indices the format
// wants, so tests build exactly the bank a case needs. Chunks can be left out to make broken
// files.
//
//     Sf2Writer w = Sf2Writer::one_tone(); // a looped sine as preset 0:0
//     w.presets.push_back({"Lead", 5, 0, {{{41, 0}}}});
//     write_file(path, w.bytes());

#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw::testing {

struct Sf2Gen {
    std::uint16_t op;
    std::int16_t amount;
};

// A key or velocity range generator.
inline Sf2Gen sf2_range(std::uint16_t op, std::uint8_t lo, std::uint8_t hi) {
    // `lo` goes in the low byte and `hi` in the high byte: 36 to 60 gives 60 * 256 + 36 = 15396.
    return {op, static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)))};
}

// Generators are written in list order; the format wants the link to an instrument or sample last
// in its zone.
struct Sf2WriterZone {
    std::vector<Sf2Gen> gens;
};

struct Sf2WriterInstrument {
    std::string name;
    std::vector<Sf2WriterZone> zones;
};

struct Sf2WriterPreset {
    std::string name;
    std::uint16_t program = 0;
    std::uint16_t bank = 0;
    std::vector<Sf2WriterZone> zones;
};

// Positions count frames in the writer's shared `data`, not bytes, and `end` is one past the last
// frame.
struct Sf2WriterSample {
    std::string name;
    std::uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0;
    std::uint32_t rate = 48000;
    std::uint8_t key = 60;
    std::int8_t correction = 0;
};

class Sf2Writer {
  public:
    std::string name = "Test Bank";
    std::vector<std::int16_t> data;
    std::vector<Sf2WriterSample> samples;
    std::vector<Sf2WriterInstrument> instruments;
    std::vector<Sf2WriterPreset> presets;
    bool with_samples = true;       // false leaves out the smpl chunk
    std::vector<std::string> omit;  // preset-data chunk ids left out

    // One sine period of `period` frames, repeated `periods` times, as sample 0 (looped over its
    // middle), instrument 0 (one zone playing it, looped) and preset 0:0 "Tone".
    static Sf2Writer one_tone(std::uint32_t period = 100, std::uint32_t periods = 480) {
        Sf2Writer w;
        for (std::uint32_t i = 0; i < period * periods; ++i)
            w.data.push_back(static_cast<std::int16_t>(
                std::lround(16000.0 * std::sin(2 * 3.14159265358979 * i / period))));
        w.data.resize(w.data.size() + 46, 0);  // the guard points after a sample
        // With the defaults n is 48000 and the loop runs from 100 to 47900, a whole number of
        // periods, so it wraps without a jump.
        const std::uint32_t n = period * periods;
        w.samples.push_back({"sine", 0, n, period, n - period, 48000, 60, 0});
        w.instruments.push_back({"sine", {{{{54, 1}, {53, 0}}}}});
        w.presets.push_back({"Tone", 0, 0, {{{{41, 0}}}}});
        return w;
    }

    std::string bytes() const {
        // The explicit length 4 keeps the embedded zero bytes; without it the string would end
        // after its first byte.
        std::string info =
            chunk("ifil", std::string("\x02\x00\x01\x00", 4)) + chunk("INAM", name + '\0');
        std::string sdta;
        // Without samples the sdta list is still written, holding nothing but its type.
        if (with_samples) {
            std::string smpl;
            for (std::int16_t s : data) put16(smpl, static_cast<std::uint16_t>(s));
            sdta = chunk("smpl", smpl);
        }
        std::string phdr, pbag, pgen, inst, ibag, igen, shdr;
        for (const auto& p : presets) {
            phdr += fixed(p.name);
            put16(phdr, p.program);
            put16(phdr, p.bank);
            // Taken before this preset's zones are added, so it is the index of its first 4-byte
            // bag. Presets with one and two zones get 0 and 1, and the terminal record gets 3.
            put16(phdr, static_cast<std::uint16_t>(pbag.size() / 4));
            phdr += std::string(12, '\0');
            zones(p.zones, pbag, pgen);
        }
        // Must precede `end_bags`, because this record points at the terminal bag; the difference
        // to the index before it gives the last preset's zone count.
        phdr += fixed("EOP");
        put16(phdr, 0);
        put16(phdr, 0);
        put16(phdr, static_cast<std::uint16_t>(pbag.size() / 4));
        phdr += std::string(12, '\0');
        end_bags(pbag, pgen);
        for (const auto& i : instruments) {
            inst += fixed(i.name);
            put16(inst, static_cast<std::uint16_t>(ibag.size() / 4));
            zones(i.zones, ibag, igen);
        }
        inst += fixed("EOI");
        put16(inst, static_cast<std::uint16_t>(ibag.size() / 4));
        end_bags(ibag, igen);
        for (const auto& s : samples) {
            shdr += fixed(s.name);
            for (std::uint32_t v : {s.start, s.end, s.loop_start, s.loop_end, s.rate})
                put32(shdr, v);
            shdr += static_cast<char>(s.key);
            shdr += static_cast<char>(s.correction);
            put16(shdr, 0);
            put16(shdr, 1);
        }
        shdr += fixed("EOS") + std::string(26, '\0');
        std::string pdta;
        const std::pair<const char*, const std::string*> parts[] = {
            {"phdr", &phdr},      {"pbag", &pbag}, {"pmod", &kEmptyMod},
            {"pgen", &pgen},      {"inst", &inst}, {"ibag", &ibag},
            {"imod", &kEmptyMod}, {"igen", &igen}, {"shdr", &shdr}};
        // The table fixes the chunk order. An omitted chunk also drops out of the list's size, so
        // the surrounding RIFF structure stays well formed.
        for (const auto& [id, body] : parts) {
            bool left_out = false;
            for (const auto& o : omit) left_out = left_out || o == id;
            if (!left_out) pdta += chunk(id, *body);
        }
        return chunk("RIFF", "sfbk" + list("INFO", info) + list("sdta", sdta) + list("pdta", pdta));
    }

    // The size field leaves out the padding byte that keeps chunks on even offsets: a 5-byte body
    // is stored with size 5 but takes 8 + 5 + 1 = 14 bytes. An enclosing chunk counts that byte as
    // part of its body.
    static std::string chunk(std::string_view id, const std::string& body) {
        std::string out(id);
        put32(out, static_cast<std::uint32_t>(body.size()));
        out += body;
        if (body.size() % 2) out += '\0';
        return out;
    }
    static std::string list(std::string_view type, const std::string& body) {
        return chunk("LIST", std::string(type) + body);
    }
    // Low byte first, as RIFF requires, whatever the host's byte order.
    static void put16(std::string& out, std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    static void put32(std::string& out, std::uint32_t v) {
        put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(out, static_cast<std::uint16_t>(v >> 16));
    }

  private:
    // A lone terminal modulator record, shared by pmod and imod; it is why each bag can give 0 as
    // its modulator index.
    inline static const std::string kEmptyMod = std::string(10, '\0');

    // Name fields are exactly 20 bytes: longer text is cut and shorter text zero-filled, which
    // keeps the records after it aligned.
    static std::string fixed(const std::string& text) {
        std::string out = text.substr(0, 20);
        out.resize(20, '\0');
        return out;
    }
    static void zones(const std::vector<Sf2WriterZone>& list, std::string& bags,
                      std::string& gens) {
        for (const auto& z : list) {
            // `bags` and `gens` accumulate over all owners, so this index counts the generators of
            // earlier presets or instruments too.
            put16(bags, static_cast<std::uint16_t>(gens.size() / 4));
            put16(bags, 0);
            for (const Sf2Gen& g : z.gens) {
                put16(gens, g.op);
                put16(gens, static_cast<std::uint16_t>(g.amount));
            }
        }
    }
    static void end_bags(std::string& bags, std::string& gens) {
        put16(bags, static_cast<std::uint16_t>(gens.size() / 4));
        put16(bags, 0);
        gens += std::string(4, '\0');
    }
};

// Binary mode keeps newline bytes in the samples from being translated; the temporary stream
// closes before the function returns.
inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace zunt::daw::testing
