// The wavetable synthesiser's shared tables: the waveform bank from its harmonic recipes, the
// parameter names and map, and the preset bank and groups read from their embedded texts.
#include "prism_tables.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "zunt/daw/patch_text.hpp"

namespace zunt::daw::dsp {

// Case by case, the recipe for one shape. The integer hn serves the parity tests and h the
// divisions. The amplitudes are not normalised here; prism_wavetables_build does that from the
// summed peak.
std::array<float, 64> prism_shape_harmonics(std::size_t shape) {
    std::array<float, 64> a{};
    for (std::size_t i = 0; i < 64; ++i) {
        const auto h = static_cast<double>(i + 1);
        const std::size_t hn = i + 1;
        double v = 0;
        switch (shape) {
            case 0: v = hn == 1 ? 1.0 : 0.0; break;
            // Triangle: odd harmonics falling with the square of h and alternating in sign, so 1,
            // -1/9, 1/25.
            case 1: v = hn % 2 == 0 ? 0.0 : (hn % 4 == 1 ? 1.0 : -1.0) / (h * h); break;
            case 2: v = 1.0 / h; break;
            case 3: v = hn % 2 == 0 ? 0.0 : 1.0 / h; break;
            // The harmonic strengths of a pulse a quarter of the cycle wide, with every fourth one
            // practically zero. As the bank sums plain sines, the outline differs from a real
            // pulse.
            case 4: v = std::sin(h * std::numbers::pi / 4.0) / h; break;
            case 5: {
                constexpr double k[] = {1, 0.7, 0.5, 0.45, 0, 0.3, 0, 0.25};
                // The test on hn keeps the index inside the 8 entries; higher harmonics are
                // silent. The next case does the same with 17.
                v = hn <= 8 ? k[i] : 0.0;
                break;
            }
            case 6: {
                constexpr double k[] = {1, 0.55, 0.7, 0,    0.5, 0, 0.4, 0,   0,
                                        0, 0.3,  0,   0.22, 0,   0, 0,   0.15};
                v = hn <= 17 ? k[i] : 0.0;
                break;
            }
            default: {
                // A bell around harmonic 10, a narrower one around 3 and an extra 1 on the
                // fundamental, which keeps the pitch clear.
                const double e = (h - 10.0) / 2.5;
                v = 0.9 * std::exp(-e * e) / std::sqrt(h) + 0.35 * std::exp(-(h - 3.0) * (h - 3.0));
                if (hn == 1) v += 1.0;
            }
        }
        a[i] = static_cast<float>(v);
    }
    return a;
}

std::unique_ptr<PrismWavetables> prism_wavetables_build() {
    constexpr std::size_t n = PrismWavetables::kSize;
    auto bank = std::make_unique<PrismWavetables>();
    bank->samples.assign(PrismWavetables::kShapes * PrismWavetables::kLevels * n, 0.0f);
    // One sine cycle serves all harmonics: harmonic h at sample i is entry h * i modulo n, an
    // exact table point, so 3 * 1000 reads entry 952.
    std::array<float, n> sine{};
    for (std::size_t i = 0; i < n; ++i)
        sine[i] = std::sin(static_cast<float>(i) * 6.2831855f / static_cast<float>(n));
    std::array<float, PrismWavetables::kLevels> sums{};
    for (std::size_t shape = 0; shape < PrismWavetables::kShapes; ++shape) {
        const auto a = prism_shape_harmonics(shape);
        // One running sum per sample, kept at each level's last harmonic (64, 32 .. 1): the same
        // additions in the same order as a separate sum per level.
        float peak = 0.000001f;
        for (std::size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (std::size_t h = 1; h <= 64; ++h) {
                sum += a[h - 1] * sine[(h * i) % n];
                // Powers of two are the levels' last harmonics: 64 has six trailing zeros and
                // lands in sums[0], 1 has none and lands in sums[6]. This must stay in step with
                // kHarmonics.
                if (std::has_single_bit(h)) sums[6 - std::countr_zero(h)] = sum;
            }
            // After the inner loop, sum holds all 64 harmonics, so the peak is that of the full
            // level. Its tiny starting value rules out a division by zero.
            peak = std::max(peak, std::fabs(sum));
            for (std::size_t k = 0; k < PrismWavetables::kLevels; ++k)
                bank->samples[(shape * PrismWavetables::kLevels + k) * n + i] = sums[k];
        }
        // Scaling needs a second pass, as the peak is known only once the whole cycle has been
        // summed.
        for (std::size_t k = 0; k < PrismWavetables::kLevels; ++k) {
            float* row = bank->samples.data() + (shape * PrismWavetables::kLevels + k) * n;
            for (std::size_t i = 0; i < n; ++i) row[i] /= peak;
        }
    }
    return bank;
}

const PrismWavetables& prism_wavetables() {
    static const std::unique_ptr<PrismWavetables> bank = prism_wavetables_build();
    return *bank;
}

// The order of the pushes is the parameter numbering the render indexes by: 83 base rows, 8 blocks
// of 36 from 83, then 13 * 20 matrix cells from 371, 631 in all. Names and defaults must advance
// together.
std::unique_ptr<PrismParamTable> prism_param_table_build() {
    static constexpr std::string_view kSources[kPrismSources] = {
        "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "l1", "l2", "vel", "key", "whl"};
    static constexpr std::string_view kDests[kPrismDestinations] = {
        "pit", "awv", "awp", "alv", "bwv", "bwp", "blv", "amt", "cut", "res",
        "drv", "cmb", "sub", "nos", "pan", "det", "bpt", "amp", "hum", "spr"};
    auto t = std::make_unique<PrismParamTable>();
    t->names.reserve(kPrismParamCount);
    std::size_t i = 0;
    for (const PrismBaseRow& row : prism_base_params()) {
        t->names.emplace_back(row.name);
        t->defaults[i++] = row.default_value;
    }
    for (std::size_t k = 1; k <= 8; ++k) {
        const std::string m = fmt::format("m{} ", k);
        const std::pair<const char*, float> head[] = {
            {"len", 0.2142857f}, {"time", 0.45f}, {"loop", 0.0f}, {"int", 0.5f}};
        for (auto [word, value] : head) {
            t->names.push_back(m + word);
            t->defaults[i++] = value;
        }
        for (std::size_t j = 0; j < 16; ++j) {
            t->names.push_back(fmt::format("{}x{}", m, j));
            // The x points start evenly spaced from 0 to 1, so x5 is 1/3, and the y points start
            // at 0.
            t->defaults[i++] = static_cast<float>(j) / 15.0f;
        }
        for (std::size_t j = 0; j < 16; ++j) {
            t->names.push_back(fmt::format("{}y{}", m, j));
            t->defaults[i++] = 0.0f;
        }
    }
    // A cell's index is 371 + 20 * source + destination: "x m1cut" is 379 and "x l1pit" is 531.
    // Both lists must keep the order of the render's source slots and of PrismDest.
    for (std::string_view s : kSources)
        for (std::string_view d : kDests) {
            t->names.push_back(fmt::format("x {}{}", s, d));
            t->defaults[i++] = 0.5f;
        }
    // Done last because the keys view the strings in names, which must not move or change
    // afterwards. A copy of the table would still have keys pointing into the original.
    for (std::size_t n = 0; n < t->names.size(); ++n)
        t->index.emplace(t->names[n], static_cast<std::uint16_t>(n));
    return t;
}

const PrismParamTable& prism_param_table() {
    static const std::unique_ptr<PrismParamTable> table = prism_param_table_build();
    return *table;
}

namespace {

// The text's lines split at line feeds, a carriage return ending a line dropped.
template <class F>
void each_line(std::string_view text, F&& f) {
    // A line feed at the very end adds no empty line: "a\n" gives one line, while "a\n\nb" gives
    // three. The views passed to f point into text.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        f(line);
        // Without this stop, npos + 1 would wrap to 0, remove nothing and loop for ever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

bool bracketed(std::string_view line) {
    return !line.empty() && line.front() == '[' && line.back() == ']';
}

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kBlank = " \t\v\f\r";
    const std::size_t first = s.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

std::vector<PatchPreset> prism_preset_bank_parse(std::string_view text) {
    std::vector<PatchPreset> bank;
    std::string name, body;
    // Stores the section read so far. With no name yet, as before the first header or after "[]",
    // the body is dropped.
    const auto finish = [&] {
        if (!name.empty()) bank.push_back({name, patch_text_parse(body).params});
        body.clear();
    };
    each_line(text, [&](std::string_view line) {
        // Headers are matched untrimmed, so a space after the closing bracket makes the line part
        // of the body. prism_group_pairs_parse trims first.
        if (line.size() >= 2 && bracketed(line)) {
            finish();
            name.assign(line.substr(1, line.size() - 2));
        } else {
            // Puts back the line feed each_line took away, so the patch text keeps its lines.
            body.append(line).push_back('\n');
        }
    });
    // No header follows the last preset, so it is stored here.
    finish();
    return bank;
}

const std::vector<PatchPreset>& prism_preset_bank() {
    static const std::vector<PatchPreset> bank = prism_preset_bank_parse(prism_bank_text());
    return bank;
}

// Yields one pair per name line, in text order with duplicates kept. Names ahead of the first
// header, or under "[]", belong to no group and are left out.
std::vector<std::pair<std::string, std::string>> prism_group_pairs_parse(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string group;
    each_line(text, [&](std::string_view raw) {
        const std::string_view line = trimmed(raw);
        if (line.empty()) return;
        if (line.size() >= 2 && bracketed(line))
            group.assign(line.substr(1, line.size() - 2));
        else if (!group.empty())
            pairs.emplace_back(std::string(line), group);
    });
    return pairs;
}

const std::vector<std::pair<std::string, std::string>>& prism_group_pairs() {
    static const auto pairs = prism_group_pairs_parse(prism_group_text());
    return pairs;
}

}  // namespace zunt::daw::dsp
