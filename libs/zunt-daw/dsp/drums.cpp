// Zunt Membrane as an instrument: construction, the voice a hit takes (choke, first free voice,
// stealing in turn), the parameters of the selected piece, its insert and the bus, and their save
// and load under piece key words.
#include "drums.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace zunt::daw::dsp {

namespace {

// The match is exact, case and spaces included, so "Decay" or "decay " finds nothing. The index
// returned is the position in the table, which callers use directly as a piece or parameter index.
template <std::size_t N>
std::optional<std::size_t> drum_name_index(const std::array<std::string_view, N>& names,
                                           std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

}  // namespace

DrumInstrument::DrumInstrument(float rate) : rate_(rate), time_step_(1.0f / rate) {
    // Nine inserts: index 0 to 7 belong to the pieces in `DrumPiece` order, and index 8 is the
    // room.
    inserts_.reserve(kDrumPieces + 1);
    for (std::size_t i = 0; i <= kDrumPieces; ++i) inserts_.emplace_back(rate);
    for (std::size_t i = 0; i < kDrumPieces; ++i)
        values_[i] = drum_piece_defaults(static_cast<DrumPiece>(i));
    // Time constants in seconds. Each becomes the share of the remaining distance a follower
    // covers per sample: 0.001 s at 48000 Hz gives 1 - exp(-1/48), about 0.0206.
    const float taus[6] = {0.001f, 0.14f, 0.01f, 0.15f, 0.0008f, 0.06f};
    for (std::size_t i = 0; i < 6; ++i) follow_[i] = 1.0f - std::exp(-1.0f / (taus[i] * rate));
}

void DrumInstrument::note_on(std::uint8_t key, float velocity) {
    const auto hit = drum_key_map(key);
    if (!hit) return;
    // The choke comes before the search for a free voice, so the closed hat can take the voice it
    // has just freed. Keys 56, 67 and 68 are closed hats of variant 2 and choke nothing.
    if (hit->piece == kClosedHat && hit->variant == 0)
        for (DrumVoice& v : voices_)
            if (v.active && v.piece == kOpenHat && v.hit.variant == 0) v.active = false;
    for (DrumVoice& v : voices_)
        if (!v.active) {
            trigger(v, *hit, velocity);
            return;
        }
    // The counter moves before it is used, so the first steal takes voice 1 and voice 0 comes last
    // in the round. Age and loudness play no part in the choice.
    steal_ = (steal_ + 1) % kDrumVoices;
    trigger(voices_[steal_], *hit, velocity);
}

void DrumInstrument::note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                                 float reso) {
    (void)pan;
    (void)cutoff;
    (void)reso;
    note_on(key, velocity);
}

void DrumInstrument::note_on_full(std::uint8_t key, std::string_view lyric, float velocity,
                                  float pan, float cutoff, float reso, float duration_frames) {
    (void)lyric;
    (void)pan;
    (void)cutoff;
    (void)reso;
    (void)duration_frames;
    note_on(key, velocity);
}

void DrumInstrument::all_notes_off() {
    for (DrumVoice& v : voices_) v.active = false;
}

std::vector<Param> DrumInstrument::params() const {
    std::vector<Param> list;
    list.reserve(kDrumPieceParams + kDrumInsertParams + kDrumBusParams);
    for (std::size_t i = 0; i < kDrumPieceParams; ++i)
        list.push_back({kDrumParamNames[i], values_[selected_][i]});
    // A copy, because `drum_insert_value` needs a mutable reference and this method is const.
    InsertParams fx = inserts_[selected_].params;
    for (std::size_t i = 0; i < kDrumInsertParams; ++i)
        list.push_back({kDrumInsertNames[i], drum_insert_value(fx, i)});
    for (std::size_t i = 0; i < kDrumBusParams; ++i) list.push_back({kDrumBusNames[i], bus_[i]});
    return list;
}

std::optional<float> DrumInstrument::get_param(std::string_view name) const {
    for (const Param& p : params())
        if (p.name == name) return p.value;
    return std::nullopt;
}

// Where room is on, its insert gets the settings the bus will give it and makes its buffers here,
// so that the render that first uses them allocates nothing.
void DrumInstrument::prepare_room() {
    const float room = bus_[kBusRoom];
    // At zero the room insert keeps its former settings and buffers.
    if (room <= 0) return;
    ZoneInsert& r = inserts_[kDrumPieces];
    r.params = InsertParams{};
    // A room of 0.6 gives verb 0.45 and size 0.34.
    r.params.verb = std::min(0.75f * room, 1.0f);
    r.params.size = 0.2f * room + 0.22f;
    r.prepare();
}

void DrumInstrument::set_param(std::string_view name, float value) {
    // This must come before the clamp, which would let a NaN through. Infinities are refused too,
    // not clamped to 1.
    if (!std::isfinite(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    if (const auto i = drum_name_index(kDrumBusNames, name)) {
        bus_[*i] = value;
        if (*i == kBusRoom) prepare_room();
    } else if (const auto j = drum_name_index(kDrumInsertNames, name)) {
        drum_insert_value(inserts_[selected_].params, *j) = value;
        // Preparing at each change keeps the making of buffers out of `render`.
        inserts_[selected_].prepare();
    } else if (const auto k = drum_name_index(kDrumParamNames, name)) {
        values_[selected_][*k] = value;
    }
}

std::vector<std::string_view> DrumInstrument::variant_names() const {
    return {kDrumPieceNames.begin(), kDrumPieceNames.end()};
}

void DrumInstrument::set_variant(std::size_t index) {
    selected_ = std::min<std::size_t>(index, kDrumPieces - 1);
}

std::vector<SavedParam> DrumInstrument::save_params() const {
    std::vector<SavedParam> list;
    InsertParams fresh;
    for (std::size_t piece = 0; piece < kDrumPieces; ++piece) {
        const std::string word(kDrumPieceWords[piece]);
        for (std::size_t i = 0; i < kDrumPieceParams; ++i)
            list.push_back({word + "." + std::string(kDrumParamNames[i]), values_[piece][i]});
        InsertParams fx = inserts_[piece].params;
        for (std::size_t i = 0; i < kDrumInsertParams; ++i) {
            const float v = drum_insert_value(fx, i);
            // Only insert settings that differ from a fresh `InsertParams` are written, so an
            // untouched kit saves 8 × 28 + 7 = 231 entries.
            if (std::fabs(v - drum_insert_value(fresh, i)) > 1e-6f)
                list.push_back({word + "." + std::string(kDrumInsertNames[i]), v});
        }
    }
    // The cut removes "bus ", turning "bus duck" into "bus.duck"; `load_params` puts the prefix
    // back.
    for (std::size_t i = 0; i < kDrumBusParams; ++i)
        list.push_back({"bus." + std::string(kDrumBusNames[i].substr(4)), bus_[i]});
    return list;
}

// Each entry goes through `set_param`, so loaded values are clamped and buffers prepared as for a
// live change. Since `set_param` writes to the selected piece, the selection moves with the
// entries and is put back at the end. Unknown words and names are skipped, and settings not in the
// list stay as they are.
void DrumInstrument::load_params(std::span<const SavedParam> saved) {
    const std::size_t selected = selected_;
    for (const SavedParam& entry : saved) {
        const std::string_view name = entry.name;
        const std::size_t dot = name.find('.');
        if (dot == std::string_view::npos) continue;
        const std::string_view word = name.substr(0, dot), rest = name.substr(dot + 1);
        if (word == "bus") {
            set_param("bus " + std::string(rest), entry.value);
        } else if (const auto piece = drum_name_index(kDrumPieceWords, word)) {
            selected_ = *piece;
            set_param(rest, entry.value);
        }
    }
    selected_ = selected;
}

}  // namespace zunt::daw::dsp
