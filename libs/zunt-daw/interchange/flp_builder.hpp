#pragma once
// Test helper: writes FL Studio project files event by event (byte, u16, u32 and length-prefixed
// events, texts in UTF-16LE or Latin-1, note records, playlist items and automation points).

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace zunt::daw::testing {

using FlpBytes = std::vector<std::uint8_t>;

inline void flp_put(FlpBytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void flp_put_f64(FlpBytes& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    flp_put(out, bits, 8);
}

struct FlpBuilder {
    FlpBytes events;

    FlpBuilder& byte(std::uint8_t id, std::uint8_t v) { return fixed(id, v, 1); }
    FlpBuilder& word(std::uint8_t id, std::uint16_t v) { return fixed(id, v, 2); }
    FlpBuilder& dword(std::uint8_t id, std::uint32_t v) { return fixed(id, v, 4); }
    FlpBuilder& fixed(std::uint8_t id, std::uint32_t v, int bytes) {
        events.push_back(id);
        flp_put(events, v, bytes);
        return *this;
    }
    FlpBuilder& data(std::uint8_t id, const FlpBytes& payload) {
        events.push_back(id);
        std::size_t n = payload.size();
        do {
            events.push_back(static_cast<std::uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
            n >>= 7;
        } while (n);
        events.insert(events.end(), payload.begin(), payload.end());
        return *this;
    }
    // UTF-16LE with its terminating zero unit (ASCII text).
    FlpBuilder& text16(std::uint8_t id, std::string_view text) {
        FlpBytes p;
        for (char c : text) flp_put(p, static_cast<unsigned char>(c), 2);
        flp_put(p, 0, 2);
        return data(id, p);
    }
    // Latin-1 with its terminating zero byte.
    FlpBuilder& text8(std::uint8_t id, std::string_view text) {
        FlpBytes p(text.begin(), text.end());
        p.push_back(0);
        return data(id, p);
    }
    FlpBuilder& channel(std::uint16_t id, std::uint8_t kind) { return word(64, id).byte(21, kind); }

    // The whole file: header with `ppq`, data chunk with the events (its length as given, or the
    // events' size).
    FlpBytes file(std::uint16_t ppq = 96, std::int64_t data_length = -1) const {
        FlpBytes out{'F', 'L', 'h', 'd'};
        flp_put(out, 6, 4);
        flp_put(out, 0, 2);  // format
        flp_put(out, 1, 2);  // channel count
        flp_put(out, ppq, 2);
        out.insert(out.end(), {'F', 'L', 'd', 't'});
        flp_put(out, data_length < 0 ? events.size() : static_cast<std::uint64_t>(data_length), 4);
        out.insert(out.end(), events.begin(), events.end());
        return out;
    }
};

// One 24-byte note record.
inline FlpBytes flp_note(std::uint32_t position, std::uint16_t channel, std::uint32_t length,
                         std::uint16_t key, std::uint8_t velocity = 100) {
    FlpBytes out;
    flp_put(out, position, 4);
    flp_put(out, 0x4000, 2);
    flp_put(out, channel, 2);
    flp_put(out, length, 4);
    flp_put(out, key, 2);
    out.resize(21, 0);
    out.push_back(velocity);
    flp_put(out, 0, 2);
    return out;
}

// One playlist item of `size` bytes (60, 32 or 12).
inline FlpBytes flp_item(std::uint32_t position, std::uint16_t index, std::uint32_t length,
                         std::size_t size = 32, std::uint16_t base = 0x5000) {
    FlpBytes out;
    flp_put(out, position, 4);
    flp_put(out, base, 2);
    flp_put(out, index, 2);
    flp_put(out, length, 4);
    out.resize(size, 0);
    return out;
}

// An automation event's payload: (step in beats, value) per point.
inline FlpBytes flp_automation(const std::vector<std::pair<double, double>>& points) {
    FlpBytes out(17, 0);
    flp_put(out, points.size(), 4);
    for (const auto& [step, value] : points) {
        flp_put_f64(out, step);
        flp_put_f64(out, value);
        flp_put(out, 0, 8);
    }
    return out;
}

inline FlpBytes flp_join(std::initializer_list<FlpBytes> parts) {
    FlpBytes out;
    for (const FlpBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The small project "beat.flp" (96 ticks a beat, 128.5 beats per minute): an FPC channel, a
// sampler "Kick" whose sample is not beside it, a Sytrus plugin "Sub Bass", an audio-clip channel
// "Loop" stored as C:\Users\producer\Music\loop.wav, and the automation clip "Sytrus - Filter
// cutoff"; one pattern of a bar played twice.
inline FlpBytes flp_beat_project() {
    FlpBuilder b;
    b.dword(156, 128'500);
    b.channel(0, 2).text16(201, "FPC").text16(192, "FPC");
    b.channel(1, 0).text16(192, "Kick").text16(196, "C:\\Users\\producer\\Samples\\kick.wav");
    b.channel(2, 2).text16(201, "Sytrus").text16(203, "Sytrus").text16(192, "Sub Bass");
    b.channel(3, 4).text16(192, "Loop").text16(196, "C:\\Users\\producer\\Music\\loop.wav");
    b.channel(4, 5).text16(192, "Sytrus - Filter cutoff");
    b.data(234, flp_automation({{0, 0.2}, {4, 0.9}, {4, 0.2}}));
    b.word(65, 1).data(
        224, flp_join({flp_note(0, 0, 48, 42), flp_note(96, 0, 48, 38), flp_note(192, 0, 48, 42),
                       flp_note(288, 0, 48, 38), flp_note(0, 1, 48, 60), flp_note(192, 1, 48, 60),
                       flp_note(0, 2, 192, 36, 110), flp_note(192, 2, 192, 43, 90)}));
    b.data(233,
           flp_join({flp_item(0, 0x5001, 8 * 96), flp_item(0, 3, 8 * 96), flp_item(0, 4, 8 * 96)}));
    return b.file(96);
}

}  // namespace zunt::daw::testing
