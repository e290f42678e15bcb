// The singer's parameter table (names and defaults, in order) and its preset bank text. The bank's
// lines end in CR LF up to the fourth line of "gospel" and in LF alone from there on; each preset
// lists only what differs from the defaults.
#include <array>
#include <string_view>

#include "voice_params.hpp"

namespace zunt::daw::dsp {

namespace {

// One parameter's name and default. A row has no index of its own: its position is the index, so
// row i must describe enumerator i of Vp, as row 11, "cons", does for Vp::Cons. Swapping two rows
// still compiles but gives each parameter the other's name and default. A row too many fails to
// compile, while a missing one leaves the last entry with an empty name and a value of 0.
struct ParamRow {
    std::string_view name;
    float value;
};

// clang-format off
constexpr std::array<ParamRow, Vp::Count> kParamRows = {{
    {"vowel", 0.0f},
    {"gender", 0.5f},
    {"bright", 0.55f},
    {"breath", 0.12f},
    {"whisp", 0.0f},
    {"vib rate", 0.5f},
    {"vib depth", 0.3f},
    {"vib delay", 0.4f},
    {"attack", 0.15f},
    {"release", 0.25f},
    {"glide", 0.15f},
    {"cons", 0.5f},
    {"gain", 0.7f},
    {"pan", 0.5f},
    {"voices", 0.0f},
    {"choir", 0.0f},
    {"open", 0.5f},
    {"fry", 0.0f},
    {"drift", 0.3f},
    {"scoop", 0.0f},
    {"ring", 0.0f},
    {"trem", 0.0f},
    {"nasal", 0.0f},
    {"arp", 0.0f},
    {"arp mode", 0.0f},
    {"arp rate", 0.6f},
    {"arp gate", 0.6f},
    {"arp oct", 0.0f},
}};

// The adjacent literals join into one string, so each line break must be written out in its piece.
// Keys use underscores where the table's names have spaces, as in vib_rate for "vib rate", and
// voice_param_index matches exactly, so a key must be converted before it is looked up there. Keys
// need not follow the table's order: "choir" starts with voices. A line may also restate a
// default, as "aria" does with attack=0.150 and cons=0.500. The sections stand in the same order
// as the names in kVoicePresetNames, which is a separate list to be changed along with this one.
constexpr std::string_view kBank =
    "[aria]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"aria\"\r\n"
    "type = voice\r\n"
    "gender=0.900 bright=0.650 breath=0.100 vib_rate=0.550 vib_depth=0.400 vib_delay=0.350 attack=0.150 release=0.300 glide=0.120 cons=0.500\r\n"
    "\r\n"
    "[mei]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"mei\"\r\n"
    "type = voice\r\n"
    "gender=0.600 bright=0.600 breath=0.120 vib_rate=0.500 vib_depth=0.350 vib_delay=0.400 attack=0.150 release=0.280 glide=0.130 cons=0.500 open=0.550 ring=0.100\r\n"
    "\r\n"
    "[kai]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"kai\"\r\n"
    "type = voice\r\n"
    "gender=0.300 bright=0.550 breath=0.110 vib_rate=0.450 vib_depth=0.300 vib_delay=0.450 attack=0.160 release=0.260 glide=0.140 cons=0.500 open=0.480 ring=0.150 drift=0.350\r\n"
    "\r\n"
    "[ren]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"ren\"\r\n"
    "type = voice\r\n"
    "gender=0.050 bright=0.450 breath=0.100 vib_rate=0.400 vib_depth=0.280 vib_delay=0.500 attack=0.170 release=0.250 glide=0.150 cons=0.550 open=0.450 ring=0.250 drift=0.350 scoop=0.100\r\n"
    "\r\n"
    "[choir]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"choir\"\r\n"
    "type = voice\r\n"
    "voices=0.430 choir=0.600 gender=0.600 attack=0.450 release=0.550 vib_depth=0.150 vib_rate=0.400 ring=0.200 breath=0.180 glide=0.200 cons=0.450 drift=0.400\r\n"
    "\r\n"
    "[whisper]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"whisper\"\r\n"
    "type = voice\r\n"
    "whisp=0.850 breath=0.600 vib_depth=0.000 drift=0.100 bright=0.700 attack=0.200 release=0.350 gain=0.750 cons=0.550\r\n"
    "\r\n"
    "[robot]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"robot\"\r\n"
    "type = voice\r\n"
    "vib_depth=0.000 glide=0.000 drift=0.000 cons=0.900 open=0.300 bright=0.800 attack=0.050 release=0.100 breath=0.050 gain=0.650\r\n"
    "\r\n"
    "[ensemble]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"ensemble\"\r\n"
    "type = voice\r\n"
    "voices=0.290 choir=0.500 ring=0.300 gender=0.550 vib_depth=0.250 attack=0.250 release=0.400 bright=0.600 drift=0.450 glide=0.180\r\n"
    "\r\n"
    "[smoky]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"smoky\"\r\n"
    "type = voice\r\n"
    "fry=0.450 open=0.350 drift=0.600 scoop=0.400 nasal=0.250 gender=0.350 breath=0.250 bright=0.400 vib_depth=0.350 release=0.400 vib_delay=0.300\r\n"
    "\r\n"
    "[gospel]\r\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\r\n"
    "name = \"gospel\"\r\n"
    "type = voice\r\n"
    "voices=0.570 choir=0.450 ring=0.500 gender=0.650 vib_depth=0.450 vib_rate=0.600 scoop=0.250 attack=0.100 release=0.350 bright=0.700\n"
    "\n"
    "[arpeggio]\n"
    "# Zunt Voice patch - a formant singer; give notes IPA lyrics in the Piano Roll\n"
    "name = \"arpeggio\"\n"
    "type = voice\n"
    "voices=0.570 choir=0.350 ring=0.350 gender=0.700 bright=0.650 vib_depth=0.150 attack=0.050 release=0.300 glide=0.100 cons=0.450 arp=1.000 arp_mode=0.000 arp_rate=0.600 arp_gate=0.550 arp_oct=0.500\n";
// clang-format on

constexpr auto kNames = [] {
    // Splits the name column off at compile time, so that it can be handed out as one contiguous
    // span. The views point at string literals and stay valid for the life of the program.
    std::array<std::string_view, Vp::Count> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kParamRows[i].name;
    return names;
}();

// The value column in the same order, so one Vp index fits both arrays: index 12 gives "gain" here
// as 0.7.
constexpr auto kDefaults = [] {
    VoiceParams values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = kParamRows[i].value;
    return values;
}();

}  // namespace

// The count is part of the span's type, so a caller gets exactly Vp::Count names, and nothing is
// copied.
std::span<const std::string_view, Vp::Count> voice_param_names() {
    return kNames;
}
// The reference is to a shared constant. A caller that wants to change values starts from a copy.
const VoiceParams& voice_param_defaults() {
    return kDefaults;
}
// The view covers the whole literal without its closing null, so readers must go by its size.
std::string_view voice_preset_bank_text() {
    return kBank;
}

}  // namespace zunt::daw::dsp
