#pragma once
// Note numbers and note names: MIDI note numbers (C4 = 60, A4 = 69 at 440 Hz) read from texts
// such as "C4", "c#3", "Ebb4" or "60.6", the frequency of a note in equal temperament, and the
// name of the note nearest a frequency.

#include <cstdint>
#include <string>
#include <string_view>

namespace zunt::music {

// The note a text names, `fallback` when it names none. The text is trimmed; a letter A to G
// (either case), a run of '#' or 's' (sharps), a run of 'b' (flats) and an octave (a signed
// integer, none meaning octave 0) give base + accidentals + (octave + 1) x 12. Any other text is
// read as a decimal number rounded half away from zero. Results saturate at the 32-bit range.
std::int32_t note_from_text(std::string_view text, std::int32_t fallback);

// A number as a note: truncated toward zero, saturating at the 32-bit range, NaN 0.
std::int32_t note_from_number(double x) noexcept;

// 440 x 2^((note - 69) / 12), in 32-bit floats.
float note_hz(std::int32_t note) noexcept;

// The nearest equal-tempered note to a frequency, as a sharp name and an octave ("A4", "C#-1");
// the empty text for a frequency not above 0.
std::string note_name_of(float hz);

}  // namespace zunt::music
