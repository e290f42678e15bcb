// The mix plan: per track a fader move towards the level its role wants, EQ where it crowds a
// band, a compressor where it peaks far above its average; then a spread of the centred
// instruments across the stereo field and a master move towards the loudness target. Each move
// says why in plain words. Applying carries out the moves the user kept on the live project.

#include "zunt/common/format_to.hpp"
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "mixai/mix_assist.hpp"

namespace zunt::daw {
namespace {

bool is_one_of(MixRole role, std::initializer_list<MixRole> roles) {
    return std::ranges::find(roles, role) != roles.end();
}

// The active level (dBFS) a role should sit at.
float role_target(MixRole role, float punch) {
    // The comparison is strict: punch 0.6 still gives drums and bass -19, and anything above lifts
    // them by 1 dB.
    switch (role) {
        case MixRole::drums:
        case MixRole::bass: return punch > 0.6f ? -18.0f : -19.0f;
        case MixRole::vocal: return -18;
        case MixRole::lead: return -20;
        case MixRole::chords: return -24;
        case MixRole::pad: return -27;
        case MixRole::fx: return -30;
        default: return -24;
    }
}

// Neighbours have opposite signs, so instruments taken in turn land on alternate sides. mix_plan
// scales these values and starts over after eight.
constexpr float kPanPattern[8] = {0.35f, -0.35f, 0.6f, -0.6f, 0.2f, -0.2f, 0.8f, -0.8f};

// `values` must fit the action's fixed array, as the copy does not check. A null row leaves track,
// serial and name at their defaults, as for master moves and notes. The serial lets mix_apply find
// the track after the list has been reordered.
MixAction action(std::string kind, std::initializer_list<float> values, std::string reason,
                 const MixTrackRow* row) {
    MixAction out;
    out.kind = std::move(kind);
    std::ranges::copy(values, out.values.begin());
    out.value_count = values.size();
    out.reason = std::move(reason);
    if (row) {
        out.track = static_cast<std::int32_t>(row->index);
        out.serial = row->serial;
        out.track_name = row->name;
    }
    return out;
}

// A gain in dB as the reasons show it: to a tenth, without a trailing ".0".
std::string db_text(float db) {
    return fmt::format("{:g}", db);
}

// The move a band can still make from `now` dB towards `now + want` within the EQ's +-12 dB, to a
// tenth of a dB.
float band_move(float now, float want) {
    // From -9 dB, a wish of -6 dB stops at -12 and returns -3. A band already at -12 returns 0,
    // which drops the cut from the plan.
    if (want == 0) return 0;
    return std::round((std::clamp(now + want, -12.0f, 12.0f) - now) * 10) / 10;
}

// The EQ move for a row, if it needs one: what each band can still move from where it stands.
std::optional<MixAction> eq_move(const MixTrackRow& row, const MixStyle& style) {
    const float* bands = row.measure.bands;
    const MixRole role = row.role;
    // Wishes in the order low, mid, high, the order in which apply_to_track reads the values back.
    float want[3] = {0, 0, 0};
    if (!is_one_of(role, {MixRole::drums, MixRole::bass}) && (bands[0] > -20 || bands[1] > -8))
        want[0] = -6;
    if (is_one_of(role, {MixRole::chords, MixRole::pad, MixRole::other}) && bands[2] > -7)
        want[1] = -3;
    bool air = false;
    // The branches exclude each other, so a dark style on a track with much air gets the 3 dB cut
    // without the further 1.5 dB. A brightness above 0 and up to 0.3 leaves the high band alone.
    if (style.brightness <= 0 && bands[5] > -9 && role != MixRole::drums) {
        want[2] = -3;
        air = true;
    } else if (style.brightness > 0.3f && is_one_of(role, {MixRole::vocal, MixRole::lead}) &&
               bands[4] < -14) {
        // Brightness 0.5 asks for 2 dB; from 1 upwards it stays at 3 dB.
        want[2] = 2 * std::min(style.brightness, 1.0f) + 1;
    } else if (style.brightness < -0.3f &&
               is_one_of(role, {MixRole::lead, MixRole::chords, MixRole::pad})) {
        want[2] = -1.5f;
    }
    float made[3];
    for (std::size_t b = 0; b < 3; ++b) made[b] = band_move(row.eq_db[b], want[b]);
    // Tested on what can still be made, not on what was wished: a track whose bands have all
    // reached their limit gets no EQ action.
    if (made[0] == 0 && made[1] == 0 && made[2] == 0) return std::nullopt;
    std::vector<std::string> why;
    if (made[0] != 0)
        why.push_back(fmt::format(
            "low end ({:.0f} dB below 250 Hz) that the bass and kick own: low shelf {} dB",
            std::max(bands[0], bands[1]), db_text(made[0])));
    if (made[1] != 0)
        why.push_back(fmt::format("a build-up at 250-800 Hz ({:.0f} dB of its energy): mid {} dB",
                                  bands[2], db_text(made[1])));
    if (made[2] != 0 && air)
        why.push_back(fmt::format("a lot of air above 6 kHz ({:.0f} dB): high shelf {} dB",
                                  bands[5], db_text(made[2])));
    else if (made[2] > 0)
        why.emplace_back("dull presence: high shelf up a little for the brighter style");
    return action("eq", {made[0], made[1], made[2]},
                  fmt::format("{}: {}", row.name, fmt::join(why, "; ")), &row);
}

// Whether a limit stopped a move short of what was wanted.
bool stopped_short(float made, float wanted) {
    // 0.05 dB is half the tenth that the reasons print, so smaller differences would not show in
    // the text.
    return std::fabs(made - wanted) >= 0.05f;
}

// The names joined for a reason: "Lead", "Lead and Pad", "Lead, Pad and Bass".
std::string names_text(std::span<const std::string> names) {
    if (names.size() <= 1) return names.empty() ? std::string() : names[0];
    return fmt::format("{} and {}", fmt::join(names.first(names.size() - 1), ", "), names.back());
}

// Text for the user and nothing else: mix_apply passes over it without counting it or reporting it
// as missed.
MixAction note(std::string reason) {
    MixAction out = action("note", {}, std::move(reason), nullptr);
    out.value_count = 0;
    return out;
}

// The master move towards the target for the mix that plays, or a note on why there is none.
std::optional<MixAction> master_move(const MixStyle& style, float master_level,
                                     float master_loudness, double power_before,
                                     double power_after, const MixMasterContext& context) {
    if (master_loudness <= -69) return std::nullopt;  // a silent mix: nothing to level
    // A solo at the time of measuring is tested first, so when there was one then and there is one
    // now, just the first note appears.
    if (!context.soloed_then.empty())
        return note(fmt::format("the mix was measured with {} soloed, so the master is left as it "
                                "is: analyse the whole mix again for a master move",
                                names_text(context.soloed_then)));
    if (!context.soloed_now.empty())
        return note(fmt::format("{} soloed: the master is left as it is while a solo decides what "
                                "plays",
                                names_text(context.soloed_now)));
    // Every counted track of the measured mix gone or muted: the measure says nothing of what
    // is left.
    if (power_before > 0 && power_after <= 0) return std::nullopt;
    // Turns the ratio of summed track powers into dB: half the power gives -3 dB, so a mix at -16
    // LUFS is predicted at -19. Adding powers treats the tracks as unrelated signals, which makes
    // this an estimate. The check above keeps the logarithm away from zero.
    const double change = power_before > 0 ? 10 * std::log10(power_after / power_before) : 0.0;
    const auto predicted = static_cast<float>(master_loudness + change);
    // Closer than 0.7 dB to the target counts as there already.
    if (std::fabs(style.loudness - predicted) < 0.7f) return std::nullopt;
    const float c = std::clamp(style.loudness - predicted, -12.0f, 12.0f);
    // The fader's range can cut the move further. Wanting 6 dB from level 1.0 asks for 1.995, gets
    // 1.8, and `made` becomes 5.1 dB, the figure the reason must show. At level 0 there is no
    // ratio to take, so the wanted change stands in.
    const float level = std::clamp(master_level * std::pow(10.0f, c / 20), 0.2f, 1.8f);
    const float made = master_level > 0 ? 20 * std::log10(level / master_level) : c;
    // The target is still at least 0.7 dB away, so no movement here means the fader stands at the
    // end of its range; the user gets a note instead of a move that does nothing.
    if (std::fabs(made) < 0.05f)
        return note(fmt::format("the mix is at about {:.1f} LUFS after these moves; the master is "
                                "already as {} as it goes, short of {:.0f} LUFS",
                                predicted, c > 0 ? "high" : "low", style.loudness));
    return action("master", {level},
                  fmt::format("the mix is at about {:.1f} LUFS after these moves; the master goes "
                              "{:+.1f} dB{} toward {:.0f} LUFS (the limiter stays on)",
                              predicted, made,
                              stopped_short(made, style.loudness - predicted)
                                  ? ", as far as it goes,"
                                  : "",
                              style.loudness),
                  nullptr);
}

}  // namespace

// Keeps out tracks that are near silent or barely play, whose levels would lead to wild moves.
// mix_plan and mix_master_context must share this test: otherwise the power of removed tracks
// would be summed by another rule than that of present ones.
bool mix_measure_counts(const MixMeasure& m) {
    return !(m.active_db < -80 || m.activity < 0.02f);
}

// Decibels cannot be added, powers can: two tracks at -20 dB are 0.01 each, together 0.02, or -17
// dB.
double mix_measure_power(const MixMeasure& m) {
    return std::pow(10.0, m.rms_db / 10.0);
}

// Finds the power of tracks that were heard in the measured mix but have no row now. mix_plan
// starts its "before" sum with it, so a deleted track lowers the predicted loudness: of two equal
// tracks with one gone, 0.02 becomes 0.01, or -3 dB. Tracks are matched by serial because an index
// shifts when a track before it goes.
MixMasterContext mix_master_context(const MixAnalysis& analysis,
                                    std::span<const MixTrackRow> rows, const Project& project) {
    MixMasterContext out;
    std::set<std::uint64_t> present;
    for (const MixTrackRow& row : rows) present.insert(row.serial);
    for (const TrackMeasure& tm : analysis.tracks)
        if (tm.sounded && !present.contains(tm.serial) && mix_measure_counts(tm.measure))
            out.removed_power += mix_measure_power(tm.measure);
    out.soloed_then = analysis.soloed;
    for (const Track& track : project.tracks)
        if (track.solo) out.soloed_now.push_back(track.name);
    return out;
}

// Goes through the rows once for gain, EQ and compressor moves while it sums the power before and
// after, then adds the pans, then the master move, which needs both sums complete. The order of
// the result matters to the user's choice: mix_apply takes the moves to leave out by their
// position in this list.
std::vector<MixAction> mix_plan(std::span<const MixTrackRow> rows, const MixStyle& style,
                                float master_level, float master_loudness,
                                const MixMasterContext& context) {
    std::vector<MixAction> plan;
    // The power of the tracks heard in the measured mix, and of those heard now after the moves.
    double power_before = context.removed_power, power_after = 0;
    // More punch compresses sooner and harder: punch 0 gives a limit of 15 dB and a ratio of 2,
    // punch 1 gives 12 dB and 4.
    const float crest_limit = 15 - 3 * style.punch;
    const float ratio = 2 + 2 * style.punch;
    std::vector<const MixTrackRow*> centred;
    for (const MixTrackRow& row : rows) {
        const MixMeasure& m = row.measure;
        // A skipped row gets no move of any kind and stays out of both power sums.
        if (!mix_measure_counts(m)) continue;
        const float target = role_target(row.role, style.punch);
        // Goes four fifths of the way to the target and at most 9 dB. A bass at -30 with target
        // -19 gets +8.8 dB; at -40 the 16.8 dB are cut to 9.
        const float delta = std::clamp((target - m.active_db) * 0.8f, -9.0f, 9.0f);
        const double power = mix_measure_power(m);
        double power_moved = power;
        // With the factor of 0.8 this leaves alone a track within 1 dB of its target.
        if (std::fabs(delta) >= 0.8f) {
            const float level =
                std::clamp(row.level * std::pow(10.0f, delta / 20), 0.02f, 1.5f);
            // Recomputed from the clamped level, so the reason and the power sum use the move as
            // it will be made: +9 dB from level 1.0 stops at 1.5, which is +3.5 dB. A fader
            // already at its limit gives 0 and no action.
            const float made = row.level > 0 ? 20 * std::log10(level / row.level) : delta;
            if (std::fabs(made) >= 0.05f) {
                plan.push_back(action(
                    "gain", {level},
                    fmt::format("{} sits at {:.0f} dB where it plays, a {} wants about {:.0f}: "
                                "fader {:+.1f} dB{}",
                                row.name, m.active_db, mix_role_word(row.role), target, made,
                                stopped_short(made, delta) ? ", as far as it goes" : ""),
                    &row));
                // Only the fader move enters the prediction; EQ and compressor moves leave the
                // power sum as it is.
                power_moved = power * std::pow(10.0, made / 10.0);
            }
        }
        if (auto eq = eq_move(row, style)) plan.push_back(std::move(*eq));
        // A track that has a compressor is left out, because applying the move would overwrite the
        // settings of the one it finds.
        if (is_one_of(row.role, {MixRole::drums, MixRole::bass, MixRole::vocal}) &&
            !row.has_compressor && m.crest_db > crest_limit) {
            plan.push_back(action(
                "comp", {std::clamp(m.active_db + 3, -40.0f, -6.0f), ratio},
                fmt::format("{}: peaks {:.0f} dB above its average, a {:.1f}:1 compressor keeps "
                            "it steady",
                            row.name, m.crest_db, ratio),
                &row));
        }
        // Drums, bass, vocals and effects are not candidates for the spread, nor is a track that
        // has already been panned. The pointers refer to the caller's rows and are used within
        // this call.
        if (is_one_of(row.role, {MixRole::lead, MixRole::chords, MixRole::pad, MixRole::other}) &&
            std::fabs(row.pan) < 0.05f)
            centred.push_back(&row);
        // `sounded` is about the measured mix, `audible` about the project now. A track muted
        // since the analysis counts before but not after, and one unmuted since the other way
        // round.
        if (row.sounded) power_before += power;
        if (row.audible) power_after += power_moved;
    }

    // One centred instrument has nobody to share the middle with, so it takes two.
    if (style.width > 0.05f && centred.size() >= 2) {
        const float scale = std::min(1.0f, style.width);
        const auto leads = std::ranges::count_if(
            centred, [](const MixTrackRow* row) { return row->role == MixRole::lead; });
        for (std::size_t k = 0; k < centred.size(); ++k) {
            const MixTrackRow& row = *centred[k];
            // The pattern position moves on even when the lead is skipped. For a lead, chords and
            // a pad at width 1, the chords get -0.35 * 1.6 = -0.56 and the pad 0.6 * 1.6 = 0.96,
            // clamped to 0.85.
            if (row.role == MixRole::lead && leads == 1) continue;  // the one lead stays centred
            const float pan = std::clamp(kPanPattern[k % 8] * scale * 1.6f, -0.85f, 0.85f);
            plan.push_back(action("pan", {pan},
                                  fmt::format("{} shares the middle with {} other instruments: "
                                              "pan {:+.0f}%",
                                              row.name, centred.size() - 1, pan * 100),
                                  &row));
        }
    }

    if (auto master = master_move(style, master_level, master_loudness, power_before, power_after,
                                  context))
        plan.push_back(std::move(*master));
    return plan;
}

// Stands in for a plan and holds one note, so applying it changes nothing.
std::vector<MixAction> mix_plan_stale() {
    return {note("the moves of the last plan were applied after this analysis, which shows the "
                 "mix before them: analyse the mix again for a new plan")};
}

// Reads a comma-separated list of plan positions, counted from 0 as mix_apply counts them. Pieces
// that are not a whole number are dropped without a message, as are numbers too large for 64 bits,
// and repeats collapse in the set: "0, +2, x, 2" gives 0 and 2. Empty text leaves nothing out.
std::set<std::uint64_t> mix_leave_out(std::string_view text) {
    std::set<std::uint64_t> out;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        while (!piece.empty() && blank(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && blank(piece.back())) piece.remove_suffix(1);
        // from_chars does not accept a plus sign, so one is taken off first.
        if (piece.starts_with('+')) piece.remove_prefix(1);
        std::uint64_t position = 0;
        // Parsing must also reach the end of the piece: "3x" yields 3 but stops early, so it is
        // dropped.
        const auto [end, err] = std::from_chars(piece.data(), piece.data() + piece.size(), position);
        if (!piece.empty() && err == std::errc{} && end == piece.data() + piece.size() &&
            piece.front() != '-' && piece.front() != '+')
            out.insert(position);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

namespace {

// The first slot of that name on the chain, made and appended when there is none and the chain
// has room.
FxSlot* slot_for(FxChain& chain, std::string_view name, float rate) {
    // Returns null when the chain is full or no effect of that name can be made, so callers must
    // check. The pointer leads into the chain: use it before adding or removing effects.
    if (!fx_chain_has(chain, name)) {
        if (chain.size() >= kMaxChainEffects) return nullptr;
        std::optional<FxSlot> slot = fx_create(name, rate);
        if (!slot) return nullptr;
        chain.push_back(std::move(*slot));
    }
    return fx_chain_find(chain, name);
}

// A clamp brings infinities into range but lets NaN through; the check then keeps the field's old
// value.
void set_if_finite(float& field, float value) {
    if (std::isfinite(value)) field = value;
}

// Carries out one action on its track.
void apply_to_track(Track& track, const MixAction& act, float rate) {
    // The ranges are enforced again here, so an action with other values than mix_plan would give
    // still lands inside them.
    const auto& v = act.values;
    if (act.kind == "gain") set_if_finite(track.level, std::clamp(v[0], 0.0f, 1.5f));
    if (act.kind == "pan") set_if_finite(track.pan, std::clamp(v[0], -1.0f, 1.0f));
    if (act.kind == "comp") {
        if (FxSlot* slot = slot_for(track.effects, "Compressor", rate)) {
            // The slot takes values from 0 to 1: the threshold covers -60 to 0 dB, so -15 becomes
            // 0.75, and the ratio covers 1 to 20, so 4 becomes 3/19, about 0.16.
            fx_slot_set_param_named(*slot, "threshold", (v[0] + 60) / 60);
            fx_slot_set_param_named(*slot, "ratio", (v[1] - 1) / 19);
            fx_slot_set_param_named(*slot, "attack", 0.08f);
            fx_slot_set_param_named(*slot, "release", 0.18f);
        }
    }
    if (act.kind == "eq") {
        FxSlot* slot = slot_for(track.effects, "EQ", rate);
        for (std::size_t b = 0; slot && b < 3; ++b) {
            // The EQ move is relative to what the slot holds now, with 0.5 as 0 dB and 24 dB
            // across the range: -6 dB takes 0.5 to 0.25, and applying it twice would take it to 0.
            // A parameter the slot lacks or a value that is not finite skips that band alone.
            const auto old = fx_slot_param_named(*slot, kMixEqBands[b]);
            if (!old || !std::isfinite(v[b])) continue;
            fx_slot_set_param_named(*slot, kMixEqBands[b],
                                    std::clamp(((*old - 0.5f) * 24 + v[b]) / 24 + 0.5f, 0.0f, 1.0f));
        }
    }
}

}  // namespace

// Works through the plan in order on the live project. `leave_out` holds positions in this very
// plan, so it must not be used with another one. `count` covers the moves carried out and `missed`
// names those whose track is gone; moves left out and notes appear in neither.
MixApplied mix_apply(Project& project, std::span<const MixAction> plan,
                     const std::set<std::uint64_t>& leave_out, float rate) {
    static constexpr std::string_view kTrackKinds[] = {"gain", "eq", "comp", "pan"};
    std::map<std::uint64_t, std::size_t> index_of;  // live tracks by serial
    // emplace keeps the first entry, so if two tracks shared a serial the earlier one would get
    // the move.
    for (std::size_t i = 0; i < project.tracks.size(); ++i)
        index_of.emplace(project.tracks[i].serial, i);
    MixApplied out;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (leave_out.contains(i)) continue;
        const MixAction& act = plan[i];
        // Moves for the whole project carry track -1; of these only the master move does
        // something.
        if (act.track == -1) {
            if (act.kind != "master") continue;
            // The limiter goes on together with the new level, as the reason shown to the user
            // says.
            project.limiter = true;
            set_if_finite(project.master_level, std::clamp(act.values[0], 0.0f, 2.0f));
            ++out.count;
            continue;
        }
        if (act.track < 0 || std::ranges::find(kTrackKinds, act.kind) == std::end(kTrackKinds))
            continue;
        // The track it was planned for, wherever it sits now; a move made without a serial
        // goes by index.
        std::optional<std::size_t> index;
        // Serial 0 means "none": the index from the time of planning is used, provided it still
        // lies within the track list.
        if (act.serial == 0) {
            if (static_cast<std::size_t>(act.track) < project.tracks.size())
                index = static_cast<std::size_t>(act.track);
        } else if (const auto at = index_of.find(act.serial); at != index_of.end()) {
            index = at->second;
        }
        // A vanished track does not stop the rest: its move is listed, for example as "gain on
        // Bass", and the loop goes on.
        if (!index) {
            out.missed.push_back(fmt::format("{} on {}", act.kind, act.track_name));
            continue;
        }
        apply_to_track(project.tracks[*index], act, rate);
        ++out.count;
    }
    return out;
}

}  // namespace zunt::daw
