// Zunt Pluck's parameter names and its 26 presets, one row per preset, the values in parameter
// order. 0.333 and 0.667 are kept as written, so that "scale" × 3 rounds to 1 and 2.
#include "pluck.hpp"

namespace zunt::daw::dsp {

// Supplies constant data that is matched by position alone: entry n of the names, value n of each
// preset row and enumerator n of `PluckParam` mean the same parameter. A parameter added or moved
// has to change in all three places. The array sizes reject a surplus entry, but a short row
// compiles and its tail becomes zero. Stepped settings are stored as fractions, so Sitar's
// "bodytype" 0.6 times 5 selects body model 3. The first row doubles as the starting values, and
// the tests pick several rows by index, so reordering the presets affects both.
const std::array<std::string_view, kPluckParamCount> kPluckParamNames = {
    "type",  "tone",        "decay", "damping",  "pos",   "hardness", "stiffness", "detune",
    "buzz",  "sympathetic", "body",  "bodytype", "glide", "bend",     "vibrato",   "vibrate",
    "strum", "release",     "width", "noise",    "level", "scale",    "root"};

// clang-format off
const std::array<PluckPreset, kPluckPresetCount> kPluckPresets = {{
    {"Nylon Guitar", {0.0f, 0.45f, 0.5f, 0.5f, 0.3f, 0.3f, 0.08f, 0.3f, 0.0f, 0.0f, 0.55f, 0.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.1f, 0.6f, 0.5f, 0.05f, 0.7f, 0.0f, 0.0f}},
    {"Steel Guitar", {0.0f, 0.78f, 0.6f, 0.3f, 0.25f, 0.7f, 0.12f, 0.3f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.1f, 0.6f, 0.5f, 0.1f, 0.7f, 0.0f, 0.0f}},
    {"12-String", {0.0f, 0.85f, 0.62f, 0.3f, 0.22f, 0.75f, 0.1f, 0.75f, 0.0f, 0.1f, 0.55f, 0.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.25f, 0.5f, 0.8f, 0.1f, 0.65f, 0.0f, 0.0f}},
    {"Muted Pluck", {0.0f, 0.3f, 0.12f, 0.7f, 0.15f, 0.4f, 0.05f, 0.2f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.0f, 1.0f, 0.4f, 0.1f, 0.8f, 0.0f, 0.0f}},
    {"Harp", {0.0f, 0.55f, 0.7f, 0.3f, 0.2f, 0.35f, 0.2f, 0.15f, 0.0f, 0.15f, 0.5f, 0.4f, 0.0f, 0.5f, 0.0f, 0.4f, 0.05f, 0.0f, 0.7f, 0.0f, 0.7f, 0.333f, 0.0f}},
    {"Concert Harp", {0.0f, 0.5f, 0.88f, 0.25f, 0.18f, 0.3f, 0.32f, 0.12f, 0.0f, 0.3f, 0.6f, 0.4f, 0.0f, 0.5f, 0.0f, 0.4f, 0.08f, 0.0f, 0.85f, 0.0f, 0.7f, 0.333f, 0.0f}},
    {"Lute", {0.0f, 0.5f, 0.5f, 0.45f, 0.35f, 0.4f, 0.1f, 0.55f, 0.0f, 0.05f, 0.55f, 0.8f, 0.0f, 0.5f, 0.0f, 0.4f, 0.12f, 0.5f, 0.6f, 0.05f, 0.7f, 0.0f, 0.0f}},
    {"Oud", {0.0f, 0.6f, 0.5f, 0.4f, 0.2f, 0.85f, 0.1f, 0.6f, 0.0f, 0.12f, 0.7f, 0.8f, 0.12f, 0.5f, 0.08f, 0.45f, 0.15f, 0.4f, 0.6f, 0.15f, 0.7f, 0.667f, 0.1f}},
    {"Banjo", {0.1f, 0.92f, 0.35f, 0.3f, 0.12f, 0.9f, 0.05f, 0.2f, 0.12f, 0.0f, 0.7f, 1.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.08f, 0.5f, 0.5f, 0.25f, 0.65f, 0.0f, 0.0f}},
    {"Koto", {0.0f, 0.68f, 0.55f, 0.3f, 0.1f, 0.85f, 0.15f, 0.1f, 0.08f, 0.1f, 0.5f, 0.4f, 0.08f, 0.62f, 0.0f, 0.4f, 0.05f, 0.2f, 0.65f, 0.12f, 0.7f, 0.0f, 0.0f}},
    {"Shamisen", {0.25f, 0.88f, 0.4f, 0.28f, 0.15f, 0.92f, 0.05f, 0.15f, 0.55f, 0.0f, 0.75f, 0.2f, 0.05f, 0.4f, 0.0f, 0.4f, 0.0f, 0.6f, 0.45f, 0.45f, 0.7f, 0.0f, 0.0f}},
    {"Sitar", {0.0f, 0.85f, 0.75f, 0.15f, 0.12f, 0.75f, 0.1f, 0.35f, 0.75f, 0.75f, 0.55f, 0.6f, 0.35f, 0.55f, 0.15f, 0.3f, 0.1f, 0.1f, 0.55f, 0.1f, 0.65f, 0.667f, 0.0f}},
    {"Tanpura Drone", {0.0f, 0.7f, 0.95f, 0.08f, 0.2f, 0.5f, 0.05f, 0.4f, 0.85f, 0.9f, 0.5f, 0.6f, 0.0f, 0.5f, 0.0f, 0.4f, 0.5f, 0.0f, 0.7f, 0.05f, 0.6f, 1.0f, 0.0f}},
    {"Santoor", {0.8f, 0.85f, 0.7f, 0.2f, 0.35f, 0.9f, 0.25f, 0.6f, 0.0f, 0.45f, 0.4f, 0.4f, 0.0f, 0.5f, 0.0f, 0.4f, 0.05f, 0.0f, 0.85f, 0.4f, 0.65f, 0.0f, 0.0f}},
    {"Kalimba", {1.0f, 0.5f, 0.35f, 0.5f, 0.5f, 0.3f, 0.55f, 0.0f, 0.0f, 0.0f, 0.4f, 0.4f, 0.0f, 0.5f, 0.0f, 0.4f, 0.0f, 0.2f, 0.5f, 0.1f, 0.8f, 0.0f, 0.0f}},
    {"Mandolin", {0.0f, 0.88f, 0.35f, 0.3f, 0.2f, 0.9f, 0.1f, 0.65f, 0.0f, 0.05f, 0.5f, 0.8f, 0.0f, 0.5f, 0.0f, 0.4f, 0.05f, 0.5f, 0.6f, 0.12f, 0.65f, 0.0f, 0.0f}},
    {"Ukulele", {0.0f, 0.6f, 0.3f, 0.45f, 0.3f, 0.45f, 0.05f, 0.35f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.15f, 0.6f, 0.5f, 0.05f, 0.75f, 0.0f, 0.0f}},
    {"Bass Pluck", {0.0f, 0.3f, 0.5f, 0.5f, 0.35f, 0.5f, 0.15f, 0.1f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.0f, 0.7f, 0.3f, 0.05f, 0.85f, 0.0f, 0.0f}},
    {"Dulcimer", {0.7f, 0.8f, 0.6f, 0.25f, 0.3f, 0.8f, 0.2f, 0.7f, 0.0f, 0.3f, 0.55f, 0.4f, 0.0f, 0.5f, 0.0f, 0.4f, 0.1f, 0.0f, 0.8f, 0.3f, 0.65f, 0.333f, 0.0f}},
    {"Zither", {0.0f, 0.75f, 0.7f, 0.25f, 0.2f, 0.6f, 0.2f, 0.4f, 0.0f, 0.4f, 0.5f, 0.4f, 0.0f, 0.5f, 0.0f, 0.4f, 0.1f, 0.1f, 0.7f, 0.1f, 0.65f, 0.333f, 0.0f}},
    {"Guzheng", {0.0f, 0.72f, 0.65f, 0.25f, 0.1f, 0.75f, 0.15f, 0.15f, 0.05f, 0.1f, 0.55f, 0.4f, 0.1f, 0.65f, 0.2f, 0.45f, 0.1f, 0.1f, 0.7f, 0.1f, 0.7f, 0.0f, 0.0f}},
    {"Celtic Harp", {0.0f, 0.5f, 0.65f, 0.35f, 0.25f, 0.3f, 0.12f, 0.2f, 0.0f, 0.2f, 0.5f, 0.4f, 0.0f, 0.5f, 0.0f, 0.4f, 0.08f, 0.1f, 0.7f, 0.0f, 0.7f, 0.333f, 0.0f}},
    {"Pizzicato", {0.0f, 0.55f, 0.08f, 0.6f, 0.4f, 0.5f, 0.1f, 0.1f, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.0f, 0.9f, 0.5f, 0.2f, 0.8f, 0.0f, 0.0f}},
    {"Slide Guitar", {0.0f, 0.7f, 0.75f, 0.25f, 0.3f, 0.55f, 0.08f, 0.3f, 0.0f, 0.0f, 0.55f, 0.0f, 0.55f, 0.4f, 0.35f, 0.5f, 0.0f, 0.2f, 0.5f, 0.05f, 0.7f, 0.0f, 0.0f}},
    {"Dreamy Pad Pluck", {0.0f, 0.4f, 0.9f, 0.55f, 0.45f, 0.15f, 0.05f, 0.8f, 0.0f, 0.5f, 0.25f, 0.4f, 0.0f, 0.5f, 0.3f, 0.25f, 0.2f, 0.0f, 1.0f, 0.0f, 0.6f, 0.333f, 0.0f}},
    {"Hammered Bell String", {1.0f, 0.65f, 0.8f, 0.2f, 0.4f, 0.7f, 0.75f, 0.3f, 0.0f, 0.3f, 0.35f, 0.4f, 0.0f, 0.5f, 0.0f, 0.4f, 0.0f, 0.0f, 0.7f, 0.3f, 0.6f, 0.0f, 0.0f}},
}};
// clang-format on

}  // namespace zunt::daw::dsp
