// The fixed tables of the tracker readers, one row per line (the periods one octave a line).
#include "tracker_read.hpp"

namespace zunt::daw::tracker {

// ProTracker periods at finetune 0, three octaves from key 48.
// clang-format off
const std::uint16_t kModPeriods[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};
// clang-format on

// The tone portamento speeds of the IT volume column, bytes 193 to 202.
const std::uint8_t kItPortamentoSpeeds[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};

// Extended commands (MOD and XM "E", by the parameter's high nibble): the kind, and the sign the
// low nibble takes (0: unsigned). None is counted as ignored when the parameter is not 0.
const NibbleCommand kExtendedCommands[16] = {
    {TrackerEffectKind::None, 0},              // 0
    {TrackerEffectKind::FinePitchSlide, +1},   // 1
    {TrackerEffectKind::FinePitchSlide, -1},   // 2
    {TrackerEffectKind::None, 0},              // 3
    {TrackerEffectKind::None, 0},              // 4
    {TrackerEffectKind::None, 0},              // 5
    {TrackerEffectKind::PatternLoop, 0},       // 6
    {TrackerEffectKind::None, 0},              // 7
    {TrackerEffectKind::SetPan, 0},            // 8
    {TrackerEffectKind::Retrigger, 0},         // 9
    {TrackerEffectKind::FineVolumeSlide, +1},  // 10
    {TrackerEffectKind::FineVolumeSlide, -1},  // 11
    {TrackerEffectKind::NoteCut, 0},           // 12
    {TrackerEffectKind::NoteDelay, 0},         // 13
    {TrackerEffectKind::PatternDelay, 0},      // 14
    {TrackerEffectKind::None, 0},              // 15
};

// Special commands (S3M and IT "S", by the high nibble), with the same meaning.
const NibbleCommand kSpecialCommands[16] = {
    {TrackerEffectKind::None, 0},              // 0
    {TrackerEffectKind::None, 0},              // 1
    {TrackerEffectKind::None, 0},              // 2
    {TrackerEffectKind::None, 0},              // 3
    {TrackerEffectKind::None, 0},              // 4
    {TrackerEffectKind::None, 0},              // 5
    {TrackerEffectKind::FinePatternDelay, 0},  // 6
    {TrackerEffectKind::None, 0},              // 7
    {TrackerEffectKind::SetPan, 0},            // 8
    {TrackerEffectKind::None, 0},              // 9
    {TrackerEffectKind::None, 0},              // 10
    {TrackerEffectKind::PatternLoop, 0},       // 11
    {TrackerEffectKind::NoteCut, 0},           // 12
    {TrackerEffectKind::NoteDelay, 0},         // 13
    {TrackerEffectKind::PatternDelay, 0},      // 14
    {TrackerEffectKind::None, 0},              // 15
};

}  // namespace zunt::daw::tracker
