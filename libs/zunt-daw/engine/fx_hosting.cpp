// Effect slots by display name, from saved records and from patch effect lines.
#include "zunt/daw/fx_hosting.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "constructor_tables.hpp"
#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

namespace {

struct ExtraMakers {
    std::mutex lock;
    std::vector<FxMaker> makers;
};

ExtraMakers& extra_makers() {
    static ExtraMakers extra;
    return extra;
}

std::optional<FxMaker> find_maker(std::string_view name) {
    for (const FxMaker& m : fx_builtin_makers())
        if (m.name == name) return m;
    ExtraMakers& extra = extra_makers();
    std::lock_guard guard(extra.lock);
    for (const FxMaker& m : extra.makers)
        if (m.name == name) return m;
    return std::nullopt;
}

}  // namespace

void fx_slot_apply_saved(FxSlot& slot, std::span<const SavedParam> saved) {
    for (const SavedParam& p : saved) {
        auto it = std::find_if(slot.params.begin(), slot.params.end(),
                               [&](const FxParamSpec& s) { return s.name == p.name; });
        if (it != slot.params.end()) fx_slot_set_param(slot, it - slot.params.begin(), p.value);
    }
}

void fx_register(FxMaker maker) {
    ExtraMakers& extra = extra_makers();
    std::lock_guard guard(extra.lock);
    for (FxMaker& m : extra.makers)
        if (m.name == maker.name) {
            m = maker;
            return;
        }
    extra.makers.push_back(maker);
}

std::optional<FxSlot> fx_create(std::string_view name, float rate) {
    const auto maker = find_maker(name);
    if (!maker || !maker->make) return std::nullopt;
    return fx_slot_new(std::string(name), maker->specs, maker->make(rate));
}

std::optional<std::shared_ptr<const FxSource>> fx_prepare_source(std::string_view effect,
                                                                 const std::string& path,
                                                                 float rate) {
    const auto maker = find_maker(effect);
    if (!maker || !maker->prepare) return std::nullopt;
    return maker->prepare(path, rate);
}

FxSourceFetch fx_prepare_doc_sources(std::span<const FxDoc* const> docs,
                                     const std::optional<std::string>& base, float rate) {
    using Key = std::pair<std::string, std::string>;
    auto ready = std::make_shared<std::map<Key, std::shared_ptr<const FxSource>>>();
    for (const FxDoc* d : docs) {
        if (d->source.empty()) continue;
        // Kept by the path as the document writes it: where it resolves to depends on what is on
        // disk at the time.
        Key key{d->name, d->source};
        if (ready->contains(key)) continue;
        if (auto source = fx_prepare_source(d->name, resolve_project_path(d->source, base), rate))
            ready->emplace(std::move(key), std::move(*source));
    }
    return [ready](std::string_view effect,
                   const std::string& path) -> std::optional<std::shared_ptr<const FxSource>> {
        auto it = ready->find(Key{std::string(effect), path});
        if (it == ready->end()) return std::nullopt;
        return it->second;
    };
}

std::optional<FxSlot> fx_slot_from_doc(const FxDoc& doc, const std::optional<std::string>& base,
                                       float rate, const FxSourceFetch& sources) {
    auto slot = fx_create(doc.name, rate);
    // A slot of a user's script keeps the name it was given: its configuration says what it is,
    // and the script is in place before the saved values are set by name.
    const bool scripted = !slot;
    if (scripted) slot = fx_script_slot(doc.name, doc.config, rate);
    if (!slot) return std::nullopt;
    fx_slot_apply_saved(*slot, doc.params);
    // A script that did not compile (or found no room) gave the slot no parameters; the values
    // stay as read so that a save loses none of them.
    if (scripted && slot->params.empty() && slot->effect && !slot->effect->query("error").empty())
        slot->unbuilt_params = doc.params;
    if (slot->effect) {
        if (!doc.source.empty()) {
            auto ready = sources ? sources(doc.name, doc.source) : std::nullopt;
            // A file that did not serve keeps the effect's first source, as a failed load does.
            if (ready && *ready)
                slot->effect->install_source(*ready);
            else if (!ready)
                slot->effect->load_audio_file(resolve_project_path(doc.source, base));
        }
        if (!doc.config.empty() && !scripted) slot->effect->command("load_config", {}, doc.config);
    }
    slot->bypass = doc.bypass;
    return slot;
}

void fx_slot_renew(FxSlot& slot, float rate) {
    if (!slot.effect) return;
    const std::string config = slot.effect->query("config");
    auto fresh = fx_create(slot.name, rate);
    const bool scripted = !fresh;
    // A script without a program (its source does not compile, or its delay lines found no room
    // in the project) holds no sound to forget, and building it here would give it room the
    // project did not.
    if (scripted && !slot.effect->query("error").empty()) return;
    if (scripted) fresh = fx_script_slot(slot.name, config, rate);
    if (!fresh || !fresh->effect) return;
    for (const FxParamSpec& p : slot.params) {
        const auto it = std::ranges::find_if(
            fresh->params, [&](const FxParamSpec& s) { return s.name == p.name; });
        if (it != fresh->params.end())
            fx_slot_set_param(*fresh, static_cast<std::size_t>(it - fresh->params.begin()),
                              p.value);
    }
    if (auto source = slot.effect->installed_source()) fresh->effect->install_source(source);
    if (!config.empty() && !scripted) fresh->effect->command("load_config", {}, config);
    // The names of a script's knobs are its program's: the table goes with the effect it names.
    slot.params = std::move(fresh->params);
    slot.effect = std::move(fresh->effect);
}

std::optional<FxSlot> build_effect_chain(std::span<const FxSpec> specs, std::size_t& next,
                                         float rate, std::vector<std::string>* left_out) {
    while (next < specs.size()) {
        const FxSpec& line = specs[next++];
        if (auto slot = fx_create(line.name, rate)) {
            fx_slot_apply_saved(*slot, line.params);
            return slot;
        }
        if (left_out) left_out->push_back(line.name);
    }
    return std::nullopt;
}

Result<FxChain> fx_chain_from_names(std::span<const FxSpec> specs, float rate,
                                    std::vector<std::string>* left_out) {
    if (specs.size() > kMaxChainEffects) return fail(fx_chain_limit_text());
    FxChain chain;
    std::size_t next = 0;
    while (auto slot = build_effect_chain(specs, next, rate, left_out))
        chain.push_back(std::move(*slot));
    return chain;
}

std::string fx_unknown_text(std::span<const std::string> names) {
    // A name is a line of a patch file a user may have written: long ones are cut.
    constexpr std::size_t kMostNameBytes = 64;
    std::string out;
    for (const std::string& name : names) {
        std::size_t cut = std::min(name.size(), kMostNameBytes);
        while (cut < name.size() && cut > 0 &&
               (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        out += fmt::format("{}\"{}{}\"", out.empty() ? "" : ", ", name.substr(0, cut),
                           cut < name.size() ? "..." : "");
    }
    if (out.empty()) return out;
    return fmt::format("unknown effect{} {}", names.size() == 1 ? "" : "s", out);
}

}  // namespace zunt::daw
