// What a track offers to move: its instrument's parameters, the parameters of its active effect
// slots and its pan, less the names that must never move (levels, modes, presets...) and the
// lanes the user already drew. Each offered name falls into one of twelve classes by the first
// substring test that matches, so the tests' order matters: "filter env amount" is a filter
// parameter before it is an amount.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "articulate/artic.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {
namespace {

using P = ArticPattern;

// Order within these pools is a preference. render_pattern indexes them with count times the
// product of two uniform draws, which favours the front: nine filter patterns with both draws at
// 0.5 give floor(2.25) = 2, riser. Reordering a pool changes what existing seeds pick.
constexpr std::array<P, 9> kOfferFilter = {P::wobble, P::sweep, P::riser, P::pluck, P::open,
                                           P::pump,   P::steps, P::breathe, P::gate};
constexpr std::array<P, 5> kOfferResonance = {P::sweep, P::breathe, P::wobble, P::riser,
                                              P::drift};
constexpr std::array<P, 6> kOfferDrive = {P::swell,   P::pump,  P::riser,
                                          P::breathe, P::build, P::drift};
constexpr std::array<P, 3> kOfferPitch = {P::drift, P::breathe, P::wobble};
constexpr std::array<P, 6> kOfferMix = {P::swell, P::breathe, P::riser,
                                        P::pump,  P::build,   P::drift};
constexpr std::array<P, 5> kOfferSpace = {P::breathe, P::riser, P::drift, P::sweep, P::build};
constexpr std::array<P, 6> kOfferModDepth = {P::sweep, P::riser, P::wobble,
                                             P::steps, P::swell, P::build};
constexpr std::array<P, 4> kOfferModSpeed = {P::sweep, P::steps, P::drift, P::riser};
constexpr std::array<P, 8> kOfferTone = {P::sweep,   P::drift, P::steps, P::random,
                                         P::breathe, P::riser, P::swell, P::open};
constexpr std::array<P, 4> kOfferStereo = {P::wobble, P::drift, P::sweep, P::breathe};
constexpr std::array<P, 2> kOfferEnvelope = {P::drift, P::breathe};
constexpr std::array<P, 5> kOfferOther = {P::drift, P::breathe, P::sweep, P::random, P::swell};

// Rows are indexed by the value of ArticClass, so they must stay in the enum's order. The second
// column is the sorting rank, which is separate from the row: pitch sits in row 3 but ranks 8. The
// third scales movement depth: at full amount pitch gets 0.48 * 0.3 = 0.144 each way before the
// pattern's own factors.
const std::array<ArticClassInfo, kArticClassCount> kOfferClasses = {{
    {"filter / brightness", 0, 1.0, kOfferFilter},
    {"resonance", 1, 0.8, kOfferResonance},
    {"drive / distortion", 2, 0.8, kOfferDrive},
    {"pitch / tuning", 8, 0.3, kOfferPitch},
    {"effect mix / amount", 4, 1.0, kOfferMix},
    {"space / reverb / delay", 6, 0.6, kOfferSpace},
    {"modulation depth", 5, 1.0, kOfferModDepth},
    {"modulation speed", 9, 0.6, kOfferModSpeed},
    {"tone colour / waveform / vowel", 3, 1.0, kOfferTone},
    {"stereo position", 7, 0.6, kOfferStereo},
    {"envelope time", 10, 0.3, kOfferEnvelope},
    {"other", 11, 0.6, kOfferOther},
}};

// Plain substring search without word boundaries, so the words must be lower case like the name
// and long enough not to turn up inside unrelated names.
bool has_any(std::string_view m, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return m.contains(w); });
}

// Levels, switches, modes and transport settings: moving them would wreck the mix or the patch.
bool never_offered(std::string_view m) {
    // These are refused only as the whole name: "level" goes, while "level a" stays on offer.
    if (is_any(m, {"vol", "bpm", "gain", "mute", "level", "tempo", "master", "voices"})) return true;
    // Tested as a prefix because "arp" also ends ordinary words such as "sharp".
    if (m.size() >= 3 && m.starts_with("arp")) return true;
    // The space in "out " matters: it refuses "out pan" but lets "outline" through.
    if (has_any(m, {"gain", "volume", "mute", "bypass", "hold", "snd", "preset", "mode", "part",
                    "sel", "t len", "output", "out "}))
        return true;
    // A step slot of a sequencer: "t s" and digits.
    return m.size() >= 3 && m.starts_with("t s") &&
           std::ranges::all_of(m.substr(3), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

// A value past the last class is held to the last row, "other". The reference points into static
// storage, so callers may keep it.
const ArticClassInfo& artic_class_info(ArticClass cls) {
    return kOfferClasses[std::min<std::size_t>(static_cast<std::size_t>(cls), kArticClassCount - 1)];
}

// Expects a name already in lower case; artic_param_offer lowers it first.
ArticClass artic_param_class(std::string_view m) {
    using C = ArticClass;
    // "pan" must be the whole name, since it also occurs inside words such as "expand".
    if (m == "pan" || has_any(m, {"width", "stereo", "spread"})) return C::stereo;
    // Bare "q" and "res" are matched whole or after a space, because "res" as a substring would
    // also catch "pressure". Testing this early makes "env res" a resonance and not an envelope
    // time.
    if (has_any(m, {"reso", "emph", " q", "peak"}) || m == "q" || m == "res" ||
        (m.size() > 3 && m.ends_with(" res")))
        return C::resonance;
    if (has_any(m, {"cut", "freq", "bright", "tone", "tilt", "lp", "hp", "filter", "flt", "bandw",
                    "lowpass", "high", "low", "mid"}))
        return C::filter;
    if (has_any(m, {"drive", "fold", "dist", "squash", "warm", "sat", "crush", "grit", "clip",
                    "shaper", "gate", "bite"}))
        return C::drive;
    // Standing before the mix test, this makes "pitch amount" a pitch, with depth scale 0.3 where
    // mix would give it 1.0.
    if (has_any(m, {"pitch", "tune", "det", "coarse", "fine", "semi", "bend", "shift", "oct"}))
        return C::pitch;
    // Standing before the space test, this makes "delay mix" a mix.
    if (has_any(m, {"mix", "wet", "dry", "amount", "blend", "send"})) return C::mix;
    // The exclusions pass some timing names on to later tests: "vibrato time" becomes a modulation
    // speed and "attack time" an envelope time.
    if (has_any(m, {"size", "room", "feedback", "fdbk", "delay", "time", "decay", "damp", "pre",
                    "tail", "rv", "dl", "hall"}) &&
        !has_any(m, {"vib", "amp", "attack"}))
        return C::space;
    // Comes before the speed test so that "lfo depth" counts as a depth, although "lfo" alone
    // means speed.
    if (has_any(m, {"depth", "dpth", "fmod", "intensity", "mod", "amt"})) return C::mod_depth;
    if (has_any(m, {"rate", "speed", "lfo", "tempo", "vib"})) return C::mod_speed;
    if (has_any(m, {"attack", "release", "sustain", "amp", "env", "glide"})) return C::envelope;
    // These words are broad, so they are tried last: "wave attack" has already become an envelope
    // time by here.
    if (has_any(m, {"vowel", "gender", "shape", "wave", "morph", "table", "formant", "pos", "scan",
                    "talk", "sample", "xsyn", "grain", "noise", "sub", "uni", "wid", "harm", "ring",
                    "voice", "choir", "open", "fry", "nasal", "breath", "whisp", "spec", "cons"}))
        return C::tone;
    return C::other;
}

// Class and refusal go by class_name, not by label: an effect's label carries the slot name, and
// "Filter Mix" would otherwise turn a mix into a filter. Refusal comes first, so a lane drawn on a
// refused parameter is not added to `drawn`.
void artic_param_offer(const Track& track, std::uint64_t track_index, std::string_view key,
                       std::string_view label, std::string_view class_name, float value,
                       std::vector<ArticParam>& out, std::uint64_t& drawn) {
    const std::string m = unicode_lower(class_name);
    if (never_offered(m)) return;
    // A lane with one point holds no movement, so it does not keep the parameter from being
    // offered.
    const bool was_drawn = std::ranges::any_of(track.automation, [&](const AutoLane& lane) {
        return lane.param == key && lane.points.size() > 1;
    });
    if (was_drawn) {
        ++drawn;
        return;
    }
    // Key and label are copied into strings, which lets the caller pass views of temporaries from
    // fmt::format.
    out.push_back({std::string(key), std::string(label), track_index, value, artic_param_class(m)});
}

// Adds to `drawn` without resetting it, so one counter can run over several tracks.
std::vector<ArticParam> artic_params_collect(const Track& track, std::uint64_t track_index,
                                             std::uint64_t& drawn) {
    std::vector<ArticParam> out;
    if (track.instrument) {
        for (const Param& p : track.instrument->params())
            artic_param_offer(track, track_index, p.name, p.name, p.name, p.value, out, drawn);
    }
    for (std::size_t i = 0; i < track.effects.size(); ++i) {
        const FxSlot& slot = track.effects[i];
        if (slot.bypass) continue;
        for (std::size_t j = 0; j < slot.params.size(); ++j) {
            const FxParamSpec& p = slot.params[j];
            // The key uses the slot's index in track.effects, bypassed slots included, so it still
            // names the same slot when an earlier one is bypassed.
            artic_param_offer(track, track_index, fmt::format("fx{}.{}", i, j),
                              fmt::format("{} {}", slot.name, p.name), p.name, p.value, out,
                              drawn);
        }
    }
    // Maps pan from -1..1 to the 0..1 scale of the other parameters: -1 gives 0 and centre gives
    // 0.5. artic_render undoes this for the key "pan", so the two must change together.
    const float pan = std::clamp((track.pan + 1) / 2, 0.0f, 1.0f);
    artic_param_offer(track, track_index, "pan", "pan", "pan", pan, out, drawn);
    return out;
}

// The sort is stable, so parameters of equal rank stay in the order they were offered.
void artic_sort_by_class(std::vector<ArticParam>& params) {
    std::ranges::stable_sort(params, {}, [](const ArticParam& p) {
        return artic_class_info(p.cls).rank;
    });
}

}  // namespace zunt::daw
