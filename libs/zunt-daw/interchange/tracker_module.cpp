// The readers' shared routines and the one entry that tells the formats apart.
#include "tracker_module.hpp"

#include <algorithm>
#include <cstring>

#include "music_files.hpp"
#include "tracker_read.hpp"

namespace zunt::daw {

std::string read_text_field(std::span<const std::uint8_t> data, std::uint64_t start,
                            std::uint64_t width) {
    std::string out;
    if (start >= data.size()) return out;
    const std::uint64_t end = start + std::min<std::uint64_t>(width, data.size() - start);
    for (std::uint64_t i = start; i < end && data[i] != 0; ++i)
        out.push_back(data[i] >= 32 && data[i] <= 126 ? static_cast<char>(data[i]) : ' ');
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::vector<std::int16_t> sample_bytes_to_i16(std::span<const std::uint8_t> raw, bool sixteen_bit,
                                              bool is_signed) {
    std::vector<std::int16_t> out;
    if (sixteen_bit) {
        out.resize(raw.size() / 2);
        const std::uint16_t flip = is_signed ? 0 : 0x8000;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>((raw[2 * i] | raw[2 * i + 1] << 8) ^ flip);
    } else {
        out.resize(raw.size());
        const std::uint8_t flip = is_signed ? 0 : 0x80;
        for (std::size_t i = 0; i < raw.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((raw[i] ^ flip) << 8));
    }
    return out;
}

TrackerPattern::ConstRow TrackerPattern::blank_row(std::size_t channels) {
    static const std::vector<TrackerCell> blank(kWidestSharedBlank);
    return {blank.data(), channels};
}

void TrackerPattern::store(std::size_t rows) {
    rows = std::max(rows, stored_);
    if (shares_cells()) {
        auto own = std::make_shared<std::vector<TrackerCell>>();
        own->reserve(rows * channels_);
        if (cells_) own->assign(cells_->begin(), cells_->end());
        cells_ = std::move(own);
    }
    cells_->resize(rows * channels_);
    stored_ = rows;
}

void TrackerPattern::keep_channels(std::size_t channels) {
    if (channels >= channels_) return;
    if (cells_) {
        auto kept = std::make_shared<std::vector<TrackerCell>>();
        kept->reserve(stored_ * channels);
        for (std::size_t r = 0; r < stored_; ++r) {
            const auto row = cells_->begin() + static_cast<std::ptrdiff_t>(r * channels_);
            kept->insert(kept->end(), row, row + static_cast<std::ptrdiff_t>(channels));
        }
        cells_ = std::move(kept);
    }
    channels_ = channels;
}

TrackerInstrument instrument_from_sample(TrackerSample sample) {
    TrackerInstrument out;
    out.name = sample.name;
    out.samples.push_back(std::move(sample));
    out.sample_map.assign(128, 0);
    out.note_map.assign(128, 0);
    out.release = 0.02f;
    return out;
}

Result<TrackerModule> parse_tracker_module(std::span<const std::uint8_t> bytes) {
    auto starts = [&](std::size_t at, const char* text) {
        const std::size_t n = std::strlen(text);
        return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
    };
    const tracker::Bytes data(bytes);
    if (starts(0, "Extended Module: ")) return tracker::read_xm(data);
    if (starts(0, "IMPM")) return tracker::read_it(data);
    if (bytes.size() > 48 && starts(44, "SCRM")) return tracker::read_s3m(data);
    if (const auto [is_mod, channels] = mod_channels_from_tag(bytes); is_mod)
        return tracker::read_mod(data, channels);
    if (starts(0, "MO3"))
        return fail(
            "MO3 modules are compressed and cannot be read: save the module as .it or .xm "
            "in OpenMPT");
    return fail("not a tracker module");
}

}  // namespace zunt::daw
