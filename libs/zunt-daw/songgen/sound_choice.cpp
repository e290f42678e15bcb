// The choice of a sound for a role and the fit test of a measured sound.
#include "songgen/sound_choice.hpp"

#include <algorithm>

#include "songgen/patch_lookup.hpp"
#include "songgen/soundcat.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// The candidates that stay: "auto" (its empty name would match whatever patch sorts first, so it
// is not tested), those without a patch file, and those whose patch fits.
std::vector<SoundChoice> staying(std::string_view role, std::span<const SoundChoice> candidates,
                                 const SoundWorld& world) {
    std::vector<SoundChoice> out;
    // Each kind's folders are listed once for the whole list, as one lookup would list them.
    std::vector<std::pair<std::string, std::vector<KindPatchEntry>>> listed;
    for (const SoundChoice& c : candidates) {
        if (c.kind == "auto") {
            out.push_back(c);
            continue;
        }
        auto it = std::ranges::find(listed, c.kind, &decltype(listed)::value_type::first);
        if (it == listed.end())
            it = listed.emplace(listed.end(), c.kind, kind_patch_entries(c.kind, world.root));
        const std::optional<std::string> patch = match_kind_patch(it->second, c.name);
        if (!patch || sound_fits_role(role, *patch, world)) out.push_back(c);
    }
    return out;
}

}  // namespace

const SoundWorld& default_sound_world() {
    static const SoundWorld world{{}, [](const std::string& path) { return soundcat_scan(path); }};
    return world;
}

bool profile_fits_role(std::string_view role_word, const SoundProfile& p) {
    const std::string role = ascii_lower(role_word);
    if (role == "bell") return p.pitched && p.cents <= 15;
    if (role == "riser" || role == "drums" || role == "texture") return p.cents <= 25 || !p.pitched;
    if (role.find("vocal") != std::string::npos || role == "voice" || role == "choir")
        return p.cents <= 20 || !p.pitched;
    float limit = 0.6f;
    if (role == "keys" || role == "piano" || role == "stab chord")
        limit = 0.8f;
    else if (role == "laser lead")
        limit = 0.9f;
    return p.pitched && p.cents <= 20 && p.clash <= limit;
}

bool sound_fits_role(std::string_view role, const std::string& patch_path,
                     const SoundWorld& world) {
    const std::optional<SoundProfile> profile =
        world.profile ? world.profile(patch_path) : std::nullopt;
    return !profile || profile_fits_role(role, *profile);
}

std::vector<SoundChoice> filter_fitting_sounds(std::string_view role,
                                               std::span<const SoundChoice> candidates,
                                               const SoundWorld& world) {
    std::vector<SoundChoice> out = staying(role, candidates, world);
    if (out.empty()) out.assign(candidates.begin(), candidates.end());
    return out;
}

SoundChoice choose_sound_for_role(std::string_view style, std::string_view role,
                                  std::uint64_t part_index, double bpm, const SoundWorld& world) {
    if (role == "drums")
        return {"drums", bpm > 0 && bpm < 112 ? "Kit Electro 808" : "Kit House 909"};
    std::vector<SoundChoice> list;
    if (const auto genre = genre_sound_list(style, role); !genre.empty())
        list = staying(role, genre, world);
    if (list.empty()) list = filter_fitting_sounds(role, default_sound_list(role), world);
    return list[part_index % list.size()];
}

}  // namespace zunt::daw
