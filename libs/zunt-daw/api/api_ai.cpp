// The bodies of daw_ai_palette and daw_sound_profile.
#include "api_ai.hpp"

#include <fmt/format.h>

#include "api_arms.hpp"
#include "api_song_builtins.hpp"
#include "api_words.hpp"
#include "songgen/patch_lookup.hpp"
#include "songgen/patch_services.hpp"
#include "songgen/request_words.hpp"

namespace zunt::daw {
namespace {

// A world with no lookup function counts the same as a lookup that finds nothing, so callers have
// only one missing case to handle.
std::optional<SoundProfile> profile_of(const SoundWorld& world, const std::string& path) {
    return world.profile ? world.profile(path) : std::nullopt;
}

// The profile's words joined by ", ", "in tune" among them or not.
std::string profile_words(const SoundProfile& profile, bool say_in_tune) {
    std::string out;
    for (const std::string& w : sound_profile_words(profile)) {
        // The skip comes before the separator is added, so a dropped word leaves no stray comma:
        // "in tune", "dark" gives just "dark".
        if (!say_in_tune && w == "in tune") continue;
        if (!out.empty()) out += ", ";
        out += w;
    }
    return out;
}

// " (words)" for a sound whose patch and profile are found, else nothing.
std::string palette_words(const SoundChoice& choice, const SoundWorld& world) {
    const std::optional<std::string> path = list_kind_patches(choice.kind, choice.name, world.root);
    if (!path) return {};
    const std::optional<SoundProfile> profile = profile_of(world, *path);
    return profile ? fmt::format(" ({})", profile_words(*profile, false)) : std::string();
}

// A missing style argument reads as an empty string, and the palette is still written in full.
DawResult ai_palette(DawCall& call) {
    return DawResult::of(DawValue::str(ai_palette_prompt(arg_str(call.args, 0))));
}

DawResult sound_profile(DawCall& call) {
    const std::optional<std::string> path =
        list_kind_patches(arg_str(call.args, 0), arg_str(call.args, 1));
    // A patch that is not found gives empty text, while one that is found but has no profile gives
    // its label alone.
    return DawResult::of(DawValue::str(path ? sound_profile_text(call.args, *path) : ""));
}

constexpr DawArmEntry kAiArms[] = {
    {"daw_ai_palette", ai_palette},
    {"daw_sound_profile", sound_profile},
};

}  // namespace

// The match is exact and case-sensitive: "prism" has a name of its own, but "Prism" falls through
// to "a sampler".
std::string_view instrument_label(std::string_view kind) {
    if (kind == "prism") return "Zunt Prism";
    if (kind == "growl") return "Zunt Growl";
    if (kind == "synth") return "Zunt Synth X";
    if (kind == "pluck") return "Zunt Pluck";
    if (kind == "voice") return "Zunt Voice";
    if (kind == "drums") return "Zunt Membrane";
    return "a sampler";
}

std::string ai_palette_prompt(std::string_view style, const SoundWorld& world) {
    std::string out = instrument_catalogue_text() + roles_text() +
                      "\nWhat each role will sound like in this song (every one of these is in "
                      "tune):\n";
    for (std::string_view role : ai_role_names()) {
        // The two numbers are the same for every role, so within one prompt only the role changes
        // the choice.
        const SoundChoice choice = choose_sound_for_role(style, role, 0, 120, world);
        // "auto" has to be caught here, since instrument_label would call it "a sampler" and the
        // line would then quote a sound name.
        if (choice.kind == "auto")
            out += fmt::format("- {}: {} (real sampled instruments)\n", role,
                               "General MIDI soundfont");
        else
            out += fmt::format("- {}: {} \"{}\"{}\n", role, instrument_label(choice.kind),
                               choice.name, palette_words(choice, world));
    }
    return out;
}

std::string sound_profile_text(std::span<const DawValue> args, const std::string& patch_path,
                               const SoundWorld& world) {
    // The label is the name as the caller wrote it, not the one in the patch file; a number is
    // formatted as text and a missing argument gives an empty label.
    const std::string label = arg_str(args, 1);
    const std::optional<SoundProfile> profile = profile_of(world, patch_path);
    // "in tune" is kept here because, unlike the palette, this text has no heading that already
    // says it.
    return profile ? fmt::format("{} ({})", label, profile_words(*profile, true)) : label;
}

std::span<const DawArmEntry> ai_arms() {
    return kAiArms;
}

}  // namespace zunt::daw
