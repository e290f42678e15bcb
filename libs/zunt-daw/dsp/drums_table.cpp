// Zunt Membrane's tables: the key map of keys 35 to 82 (one row per key: piece, offset in
// semitones, decay, noise, click, level, brightness, variant), the piece, parameter, insert and
// bus names, and the per-piece defaults.
#include "drums.hpp"

namespace zunt::daw::dsp {

namespace {

// The key of the first row of `kDrumKeys`. Rows are found by position alone, so they must stay in
// key order without gaps: a row added or removed in the middle would shift every key after it.
constexpr std::uint8_t kFirstDrumKey = 35;

// clang-format off
constexpr DrumKeyHit kDrumKeys[] = {
    {kKick, -1.0f, 0.85f, 1.0f, 1.0f, 0.9f, 0.0f, 0},  // 35
    {kKick, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 36
    {kSnare, 5.0f, 0.3f, 0.0f, 2.0f, 0.9f, 0.0f, 1},  // 37
    {kSnare, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 38
    {kClap, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 39
    {kSnare, 1.0f, 0.9f, 1.15f, 1.0f, 1.0f, 0.1f, 0},  // 40
    {kTom, -5.2f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 41
    {kClosedHat, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 42
    {kTom, -2.6f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 43
    {kClosedHat, 0.0f, 0.6f, 0.85f, 1.0f, 0.75f, 0.0f, 0},  // 44
    {kTom, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 45
    {kOpenHat, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 46
    {kTom, 2.6f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 47
    {kTom, 3.9f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 48
    {kCrash, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 49
    {kTom, 6.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 50
    {kRide, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 51
    {kCrash, -1.0f, 0.55f, 1.4f, 1.0f, 1.0f, 0.15f, 0},  // 52
    {kRide, 5.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 3},  // 53
    {kClosedHat, 4.0f, 1.8f, 1.3f, 1.0f, 1.0f, 0.1f, 0},  // 54
    {kCrash, 6.0f, 0.3f, 1.0f, 1.0f, 0.9f, 0.0f, 0},  // 55
    {kClosedHat, 0.0f, 4.0f, 1.0f, 1.0f, 0.8f, 0.0f, 2},  // 56
    {kCrash, 2.0f, 0.85f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 57
    {kOpenHat, -3.0f, 1.6f, 1.2f, 1.0f, 1.0f, 0.0f, 0},  // 58
    {kRide, 1.0f, 0.9f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 59
    {kTom, 19.0f, 0.3f, 1.0f, 1.0f, 1.0f, 0.2f, 0},  // 60
    {kTom, 15.0f, 0.3f, 1.0f, 1.0f, 1.0f, 0.2f, 0},  // 61
    {kTom, 13.0f, 0.25f, 1.0f, 1.0f, 1.0f, 0.2f, 0},  // 62
    {kTom, 12.0f, 0.4f, 1.0f, 1.0f, 1.0f, 0.15f, 0},  // 63
    {kTom, 7.0f, 0.45f, 1.0f, 1.0f, 1.0f, 0.15f, 0},  // 64
    {kTom, 17.0f, 0.4f, 1.0f, 1.0f, 1.0f, 0.35f, 0},  // 65
    {kTom, 13.0f, 0.4f, 1.0f, 1.0f, 1.0f, 0.35f, 0},  // 66
    {kClosedHat, 5.0f, 3.0f, 1.0f, 1.0f, 0.7f, 0.0f, 2},  // 67
    {kClosedHat, 1.0f, 3.0f, 1.0f, 1.0f, 0.7f, 0.0f, 2},  // 68
    {kClosedHat, 6.0f, 0.8f, 1.2f, 1.0f, 0.8f, 0.0f, 0},  // 69
    {kClosedHat, 8.0f, 0.7f, 1.2f, 1.0f, 0.7f, 0.0f, 0},  // 70
    {kOpenHat, 14.0f, 0.25f, 0.6f, 1.0f, 0.6f, 0.0f, 0},  // 71
    {kOpenHat, 14.0f, 0.25f, 0.6f, 1.0f, 0.6f, 0.0f, 0},  // 72
    {kOpenHat, 4.0f, 0.3f, 1.1f, 1.0f, 0.7f, 0.0f, 0},  // 73
    {kOpenHat, 4.0f, 0.3f, 1.1f, 1.0f, 0.7f, 0.0f, 0},  // 74
    {kTom, 30.0f, 0.07f, 1.0f, 1.5f, 0.8f, 0.4f, 0},  // 75
    {kTom, 21.0f, 0.1f, 1.0f, 1.5f, 0.8f, 0.3f, 0},  // 76
    {kTom, 21.0f, 0.1f, 1.0f, 1.5f, 0.8f, 0.3f, 0},  // 77
    {kTom, 10.0f, 0.3f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 78
    {kTom, 10.0f, 0.3f, 1.0f, 1.0f, 1.0f, 0.0f, 0},  // 79
    {kRide, 16.0f, 0.4f, 0.15f, 1.0f, 0.6f, 0.0f, 3},  // 80
    {kRide, 16.0f, 0.4f, 0.15f, 1.0f, 0.6f, 0.0f, 3},  // 81
    {kClosedHat, 3.0f, 1.0f, 1.2f, 1.0f, 0.8f, 0.0f, 0},  // 82
};
// clang-format on

}  // namespace

std::optional<DrumKeyHit> drum_key_map(std::uint8_t key) {
    // The 48 rows make 83 the first key past the end. The test for low keys also keeps the
    // subtraction below from going negative.
    if (key < kFirstDrumKey || key >= kFirstDrumKey + std::size(kDrumKeys)) return std::nullopt;
    // Key 38 reads row 3, the plain snare. The caller gets a copy, so scaling a hit's fields
    // cannot alter the table.
    return kDrumKeys[key - kFirstDrumKey];
}

// Both tables of pieces follow the order of `DrumPiece`, as the index found in them is used as the
// piece itself.
const std::array<std::string_view, kDrumPieces> kDrumPieceNames = {
    "Kick", "Snare", "Tom", "Closed Hat", "Open Hat", "Crash", "Ride", "Clap"};
// These words are the first half of the saved names. They must hold no dot, because loading splits
// at the first one, and a renamed word makes entries saved under the old one be skipped.
const std::array<std::string_view, kDrumPieces> kDrumPieceWords = {
    "kick", "snare", "tom", "closed_hat", "open_hat", "crash", "ride", "clap"};

// clang-format off
const std::array<std::string_view, kDrumPieceParams> kDrumParamNames = {
    "tune", "decay", "tension", "hardness", "body", "level", "click", "tone", "damp", "purity",
    "sweep", "drive", "gate", "analog", "swell", "pan", "strike", "shell", "wires", "tail",
    "human", "veltune", "dynamics", "sub", "snap", "ring", "fold", "vary"};
// The order must match the field list in `drum_insert_value`, since one index serves both.
const std::array<std::string_view, kDrumInsertParams> kDrumInsertNames = {
    "fx filter", "fx cutoff", "fx reso", "fx drive", "fx crush", "fx rate", "fx punch",
    "fx squash", "fx echo", "fx time", "fx fb", "fx verb", "fx size", "fx widen"};
// The prefix must remain exactly four characters, the number `save_params` cuts off.
const std::array<std::string_view, kDrumBusParams> kDrumBusNames = {
    "bus duck", "bus room", "bus glue", "bus smash", "bus tape", "bus boom", "bus air"};
// clang-format on

DrumPieceValues drum_piece_defaults(DrumPiece piece) {
    DrumPieceValues v;
    // Everything starts at the middle, and the steps below overwrite it from the general to the
    // particular, so their order matters.
    v.fill(0.5f);
    // These parameters start at zero rather than at the middle.
    for (std::size_t i : {kDrDamp, kDrPurity, kDrDrive, kDrGate, kDrAnalog, kDrSwell, kDrShell,
                          kDrVeltune, kDrSub, kDrSnap, kDrRing, kDrFold, kDrVary})
        v[i] = 0.0f;
    v[kDrLevel] = 0.9f;
    v[kDrHuman] = 0.15f;
    if (piece == kKick) v[kDrTune] = 0.45f;
    if (piece == kClosedHat) v[kDrHardness] = 0.8f;
    if (piece == kSnare) v[kDrBody] = 0.55f;
    // One pan per piece in `DrumPiece` order, with 0 hard left and 1 hard right: the tom at 0.42
    // sits a little left, the ride at 0.66 to the right.
    const float pans[kDrumPieces] = {0.5f, 0.5f, 0.42f, 0.62f, 0.5f, 0.35f, 0.66f, 0.5f};
    v[kDrPan] = pans[piece];
    return v;
}

// Returns a reference into `p`, so one function serves both reading and writing, and the result is
// valid only as long as `p` is. The index is not checked and must be below `kDrumInsertParams`.
float& drum_insert_value(InsertParams& p, std::size_t index) {
    float* const fields[kDrumInsertParams] = {&p.filter, &p.cutoff, &p.reso,   &p.drive, &p.crush,
                                              &p.rate,   &p.punch,  &p.squash, &p.echo,  &p.time,
                                              &p.fb,     &p.verb,   &p.size,   &p.widen};
    return *fields[index];
}

}  // namespace zunt::daw::dsp
