/*
 * Exercises the factories for instruments and effects, and the paths that turn saved documents and
 * lists of names into effect slots. A recording effect is registered under a test name and logs
 * each call the host makes, so the tests can compare the exact sequence of parameter, file and
 * command calls as well as the resulting slot. Tests that build the recorder have to register it
 * first, because the name is not among the built-in effects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"

namespace zunt::daw {
namespace {

// A pass-through effect that keeps what the host handed it.
class RecordingEffect final : public Effect {
  public:
    std::vector<SavedParam> params;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> commands;
    float rate = 0;

    void process(std::span<float>) override {}
    void set_param(std::string_view name, float value) override {
        params.push_back({std::string(name), value});
    }
    std::string_view name() const override { return "Test Recorder"; }
    bool load_audio_file(std::string_view path) override {
        files.emplace_back(path);
        // Reports failure on purpose of the recording alone; a slot is still expected from a
        // document with a source, so a refused file must not cost the slot.
        return false;
    }
    std::vector<double> command(std::string_view verb, std::span<const double>,
                                std::string_view text) override {
        // Keeps the verb and the text but not the numeric arguments, so these tests say nothing
        // about the numbers passed.
        commands.emplace_back(std::string(verb), std::string(text));
        return {};
    }
};

constexpr FxParamSpec kRecorderSpecs[] = {{"param", 0.5f}, {"other", 0.25f}};
constexpr std::string_view kRecorder = "Test Recorder";

// Several tests call this and may share a process, so registering the same name again has to work.
// The name and the specs have static storage and outlive each test.
void register_recorder() {
    fx_register({kRecorder, kRecorderSpecs, [](float rate) -> std::unique_ptr<Effect> {
                     auto e = std::make_unique<RecordingEffect>();
                     e->rate = rate;
                     return e;
                 }});
}

RecordingEffect& recorder_of(const FxSlot& slot) {
    // The cast throws std::bad_cast if the slot holds another kind of effect, so a wrong lookup
    // fails the test instead of reading the wrong type.
    return dynamic_cast<RecordingEffect&>(*slot.effect);
}

TEST(InstrumentCreate, KindWordsMatchExactly) {
    EXPECT_EQ(instrument_create("Synth", 48000.0f), nullptr);
    EXPECT_EQ(instrument_create("", 48000.0f), nullptr);
    EXPECT_EQ(instrument_create("sf2", 48000.0f), nullptr) << "only the SoundFont entry knows sf2";
    // Takes the three-letter path: "sf3" is refused for its word before the file is opened, the
    // missing "sf2" file fails on loading, and "Synth" goes on to the ordinary factory, which does
    // not know it.
    EXPECT_EQ(soundfont_instrument_load("sf3", "x.sf3", 48000.0f), nullptr);
    EXPECT_EQ(soundfont_instrument_load("sf2", "/no/such.sf2", 48000.0f), nullptr);
    EXPECT_EQ(soundfont_instrument_load("Synth", "", 48000.0f), nullptr);
}

TEST(FxCreate, NamesMatchExactlyAndUnbuiltEffectsGiveNoSlot) {
    for (const char* name : {"eq", "Eq", "reverb", "ducker", "vocoder", "", "Test Recorder "})
        EXPECT_FALSE(fx_create(name, 48000.0f).has_value()) << name;
    EXPECT_TRUE(fx_create("EQ", 48000.0f).has_value());
    EXPECT_TRUE(fx_param_specs("Nothing").empty());
    const auto vurorez = fx_param_specs("Vurorez Uviziredur");
    ASSERT_EQ(vurorez.size(), 52u);
    EXPECT_EQ(vurorez[0].name, "drive");
    EXPECT_EQ(vurorez[0].value, 0.35f);
}

TEST(FxCreate, ARegisteredEffectStartsFromItsDefaults) {
    register_recorder();
    auto slot = fx_create(kRecorder, 44100.0f);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->name, kRecorder);
    EXPECT_FALSE(slot->bypass);
    ASSERT_EQ(slot->params.size(), 2u);
    EXPECT_EQ(slot->params[1].name, "other");
    EXPECT_EQ(slot->params[1].value, 0.25f);
    const RecordingEffect& e = recorder_of(*slot);
    EXPECT_EQ(e.rate, 44100.0f);
    // The host is expected to send every default to the new effect, in spec order, and not just to
    // store them in the slot.
    const std::vector<SavedParam> defaults = {{"param", 0.5f}, {"other", 0.25f}};
    EXPECT_EQ(e.params, defaults);
}

TEST(FxSlotFromDoc, StoresClampedFiniteValuesOfKnownNames) {
    register_recorder();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers four cases at once: 2.0 is above the range and becomes 1.0, the NaN is dropped,
    // "colour" is not in the specs, and the second "other" of -1.0 becomes 0.0.
    FxDoc doc{std::string(kRecorder),
              {{"param", 2.0f}, {"other", nan}, {"colour", 0.3f}, {"other", -1.0f}},
              true,
              "",
              ""};
    auto slot = fx_slot_from_doc(doc, std::nullopt, 48000.0f);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->params[0].value, 1.0f);
    EXPECT_EQ(slot->params[1].value, 0.0f) << "the NaN is skipped, the later -1 clamps";
    EXPECT_TRUE(slot->bypass);
    const RecordingEffect& e = recorder_of(*slot);
    // The two defaults come first, then the accepted values in document order. The NaN and the
    // unknown name must cause no call at all.
    const std::vector<SavedParam> calls = {
        {"param", 0.5f}, {"other", 0.25f}, {"param", 1.0f}, {"other", 0.0f}};
    EXPECT_EQ(e.params, calls);
    EXPECT_TRUE(e.files.empty());
    EXPECT_TRUE(e.commands.empty());

    doc.name = "Unknown";
    EXPECT_FALSE(fx_slot_from_doc(doc, std::nullopt, 48000.0f).has_value());
}

TEST(FxSlotFromDoc, HandsOnSourceAndConfig) {
    register_recorder();
    const FxDoc doc{std::string(kRecorder), {}, false, "audio/take.wav", "{\"a\":1}"};
    auto slot = fx_slot_from_doc(doc, std::string("/songs/a"), 48000.0f);
    ASSERT_TRUE(slot.has_value());
    const RecordingEffect& e = recorder_of(*slot);
    ASSERT_EQ(e.files.size(), 1u);
    // Compares with the resolver's own result, so the test fixes that the path is resolved against
    // the project folder without repeating how.
    EXPECT_EQ(e.files[0], resolve_project_path("audio/take.wav", std::string("/songs/a")));
    ASSERT_EQ(e.commands.size(), 1u);
    EXPECT_EQ(e.commands[0].first, "load_config");
    EXPECT_EQ(e.commands[0].second, "{\"a\":1}");
}

TEST(FxChainFromNames, SkipsUnknownEffectsWithoutEndingTheChain) {
    register_recorder();
    const std::vector<FxSpec> specs = {
        {std::string(kRecorder), {{"param", 0.75f}}},
        {"Nothing Like It", {{"param", 0.1f}}},
        {std::string(kRecorder), {{"other", 9.0f}, {"missing", 0.5f}}},
        {"Also Unknown", {}},
    };
    const FxChain chain = *fx_chain_from_names(specs, 48000.0f);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].params[0].value, 0.75f);
    EXPECT_EQ(chain[0].params[1].value, 0.25f);
    EXPECT_EQ(chain[1].params[0].value, 0.5f);
    EXPECT_EQ(chain[1].params[1].value, 1.0f);

    std::size_t next = 0;
    EXPECT_TRUE(build_effect_chain(specs, next, 48000.0f).has_value());
    EXPECT_EQ(next, 1u);
    EXPECT_TRUE(build_effect_chain(specs, next, 48000.0f).has_value());
    EXPECT_EQ(next, 3u);
    EXPECT_FALSE(build_effect_chain(specs, next, 48000.0f).has_value());
    EXPECT_EQ(next, 4u);
    EXPECT_TRUE(fx_chain_from_names({}, 48000.0f)->empty());
}

// Lives outside the test so that a lambda without captures can raise it; it shows whether a
// constructor ran even when no chain comes back.
std::size_t counted_made = 0;
constexpr std::string_view kCounted = "Test Counted";

TEST(FxChainFromNames, LinesPastAChainsBoundMakeNoSlotAtAll) {
    fx_register({kCounted, kRecorderSpecs, [](float) -> std::unique_ptr<Effect> {
                     ++counted_made;
                     return std::make_unique<RecordingEffect>();
                 }});
    // Fills the chain exactly to its bound, which must still build. The 65th line added below must
    // make the whole call fail.
    std::vector<FxSpec> specs(kMaxChainEffects, FxSpec{std::string(kCounted), {}});
    EXPECT_EQ(fx_chain_from_names(specs, 48000.0f)->size(), 64u);
    EXPECT_EQ(counted_made, 64u);
    // Unknown names count too: the bound is on the lines, whatever they build.
    specs.push_back({"Nothing Like It", {}});
    const auto past = fx_chain_from_names(specs, 48000.0f);
    EXPECT_EQ(past ? "(built)" : past.error(), "more than 64 effects in a chain");
    // Still 64 after the refused call, so the length has to be checked before the first effect is
    // built.
    EXPECT_EQ(counted_made, 64u);
}

}  // namespace
}  // namespace zunt::daw
