// Effect translation: every format's commands into the one vocabulary of the module model.
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "tracker_read.hpp"

namespace zunt::daw::tracker {

namespace {

using K = TrackerEffectKind;

// Turns the command and parameter bytes of four tracker formats into one effect record: a kind,
// two small integers and a float that the panning cases use. Numbered commands (MOD, XM) and
// lettered ones (S3M, IT) each have a translator that writes into the given cell, and both send
// their nibble-selected command through a shared table lookup. Two more translators decode the XM
// and IT volume columns. These reset the cell's volume to -1 first, so the XM one has to run
// before the numbered translator, whose command 12 also stores a volume. Unsupported commands are
// tallied on the module by name.
TrackerEffect make_effect(K kind, int x = 0, int y = 0, float value = 0.0f) {
    return {kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), value};
}

// The volume-slide amount of a numbered command: up by the high nibble, else down by the low.
int nibble_slide(int h, int l) {
    // The high nibble wins when both are set: 0x35 gives 3, 0x05 gives -5 and 0x00 gives 0.
    return h != 0 ? h : -l;
}

// The letter of command `n` (A is 1), or its number past Z.
std::string letter_name(int n) {
    return n >= 1 && n <= 26 ? std::string(1, static_cast<char>('A' + n - 1))
                             : fmt::format("#{}", n);
}

// Pitch slides carry their signed amount in y, with x left at 0, while other slides use x.
// nibble_command needs this test to put the amount in the right field.
bool is_pitch_slide(K kind) {
    return kind == K::PitchSlide || kind == K::FinePitchSlide || kind == K::ExtraFinePitchSlide;
}

// A command chosen by the high nibble from one of the nibble tables (E of MOD and XM, S of S3M and
// IT: `letter`).
TrackerEffect nibble_command(TrackerModule& module, const NibbleCommand& row, std::uint8_t param,
                             char letter) {
    // The high nibble has already picked the row, so only the low one is left as the argument.
    const int l = param & 15;
    switch (row.kind) {
        case K::None:
            // The name keeps the high digit and masks the low one, so 0x31 and 0x35 under E are
            // both tallied as "E3x". An all-zero parameter is not counted.
            if (param != 0)
                count_ignored_effect(module, fmt::format("{}{:X}x", letter, param >> 4));
            return {};
        // Spreads 0 to 15 evenly over -1 to 1. There is no exact centre: 7 gives about -0.07 and 8
        // about 0.07.
        case K::SetPan: return make_effect(K::SetPan, 0, 0, (static_cast<float>(l) - 7.5f) / 7.5f);
        // An interval of 0 yields no effect rather than a retrigger with nothing to count.
        case K::Retrigger: return l == 0 ? TrackerEffect{} : make_effect(K::Retrigger, l, 0);
        default: {
            // The table row supplies only the direction; a sign that is not negative leaves the
            // nibble as it is.
            const int amount = row.sign < 0 ? -l : l;
            return is_pitch_slide(row.kind) ? make_effect(row.kind, 0, amount)
                                            : make_effect(row.kind, amount);
        }
    }
}

// D, K and L of the letter commands: the amount, and whether D turns fine.
std::pair<int, bool> slide_rule(std::uint8_t param) {
    const int h = param >> 4, l = param & 15;
    // The order of these tests settles the overlaps. A zero nibble is checked before a 15, so 0xF0
    // is a plain slide up by 15 and 0x0F a plain slide down by 15. After that, 0x4F is fine up by
    // 4, 0xF4 fine down by 4, and 0xFF fine up by 15 because the low nibble is tested first. Two
    // other nonzero nibbles, as in 0x34, give no slide.
    if (param == 0) return {0, false};
    if (l == 0) return {h, false};
    if (h == 0) return {-l, false};
    if (l == 15) return {h, true};
    if (h == 15) return {-l, true};
    return {0, false};
}

}  // namespace

// Each path assigns the cell's effect, so nothing from an earlier use of the cell survives. Most
// commands keep a zero parameter as an effect of amount 0; only a few, such as 0 and 15, turn it
// into no effect.
void translate_numbered_effect(TrackerModule& module, TrackerCell& cell, std::uint8_t command,
                               std::uint8_t param, bool xm) {
    const int p = param, h = param >> 4, l = param & 15;
    TrackerEffect& e = cell.effect;
    switch (command) {
        // Command 0 with parameter 0 is how an empty effect column reads, so it must not become an
        // arpeggio.
        case 0: e = p == 0 ? TrackerEffect{} : make_effect(K::Arpeggio, h, l); return;
        case 1: e = make_effect(K::PitchSlide, 0, p); return;
        case 2: e = make_effect(K::PitchSlide, 0, -p); return;
        case 3: e = make_effect(K::TonePortamento, p); return;
        case 4: e = make_effect(K::Vibrato, h, l); return;
        case 5: e = make_effect(K::TonePortaVolumeSlide, nibble_slide(h, l)); return;
        case 6: e = make_effect(K::VibratoVolumeSlide, nibble_slide(h, l)); return;
        case 7: e = make_effect(K::Tremolo, h, l); return;
        // Maps 0 to -1 and 128 to the centre; 255 ends just short of 1, at about 0.99.
        case 8: e = make_effect(K::SetPan, 0, 0, (static_cast<float>(p) - 128.0f) / 128.0f); return;
        case 9: e = make_effect(K::SampleOffset, p); return;
        case 10: e = make_effect(K::VolumeSlide, nibble_slide(h, l)); return;
        case 11: e = make_effect(K::PositionJump, p); return;
        case 12:
            // Set volume goes into the cell's volume field, replacing what the volume column put
            // there, and leaves the effect empty. Values above 64 are held at 64.
            cell.volume = static_cast<std::int16_t>(std::min(p, 64));
            e = {};
            return;
        // The row is written as two decimal digits in the nibbles: 0x32 means row 32, not 50.
        case 13: e = make_effect(K::PatternBreak, 10 * h + l); return;
        // h runs from 0 to 15, so the table needs a row for each of the 16 values.
        case 14: e = nibble_command(module, kExtendedCommands[h], param, 'E'); return;
        case 15:
            // One command serves both settings, split at 32: 0x1F sets speed 31 and 0x20 sets
            // tempo 32. Zero does neither.
            e = p == 0 ? TrackerEffect{} : make_effect(p < 32 ? K::SetSpeed : K::SetTempo, p);
            return;
        default: break;
    }
    e = {};
    if (!xm) return;  // a MOD cell's command is a nibble: never above 15
    if (command == 20) {
        e = make_effect(K::KeyOff, p);
    } else if (command == 27) {
        // The low nibble is the interval and goes in x; the high nibble goes along in y. An
        // interval of 0 leaves the effect empty.
        if (l != 0) e = make_effect(K::Retrigger, l, h);
    } else if (command == 33) {
        // The high nibble picks the direction, 1 up and 2 down: 0x13 gives 3 and 0x23 gives -3.
        // Other values leave the effect empty and are not counted.
        if (h == 1) e = make_effect(K::ExtraFinePitchSlide, 0, l);
        if (h == 2) e = make_effect(K::ExtraFinePitchSlide, 0, -l);
    } else {
        // Numbers from 10 on continue as letters, so 10 is subtracted and 1 added for
        // letter_name's one-based count: 16 becomes 7, which is G.
        count_ignored_effect(module, letter_name(command + 1 - 10));  // G is 16
    }
}

void translate_letter_effect(TrackerModule& module, TrackerCell& cell, std::uint8_t command,
                             std::uint8_t param, bool it) {
    const int p = param, h = param >> 4, l = param & 15;
    TrackerEffect& e = cell.effect;
    // Cleared up front, so that a branch which assigns nothing below leaves an empty effect.
    e = {};
    switch (command) {
        case 0: return;
        case 1:
            if (p != 0) e = make_effect(K::SetSpeed, p);
            return;                                                             // A
        case 2: e = make_effect(K::PositionJump, p); return;                    // B
        // IT stores the row as a plain number, S3M as two decimal digits: 0x10 is row 16 in the
        // first and row 10 in the second.
        case 3: e = make_effect(K::PatternBreak, it ? p : 10 * h + l); return;  // C
        case 4: {                                                               // D
            const auto [amount, fine] = slide_rule(param);
            e = make_effect(fine ? K::FineVolumeSlide : K::VolumeSlide, amount);
            return;
        }
        case 5:    // E
        case 6: {  // F
            const int sign = command == 5 ? -1 : 1;
            // The top of the parameter range selects finer steps, so these tests must come before
            // the plain slide. For F, 0xF3 is a fine slide of 3, 0xE3 an extra fine slide of 3,
            // and 0xDF a plain slide of 223; E gives the same amounts negated.
            if (p > 0xEF)
                e = make_effect(K::FinePitchSlide, 0, sign * l);
            else if (p >= 0xE0)
                e = make_effect(K::ExtraFinePitchSlide, 0, sign * l);
            else
                e = make_effect(K::PitchSlide, 0, sign * p);
            return;
        }
        case 7: e = make_effect(K::TonePortamento, p); return;                               // G
        case 8: e = make_effect(K::Vibrato, h, l); return;                                   // H
        case 10: e = make_effect(K::Arpeggio, h, l); return;                                 // J
        case 11: e = make_effect(K::VibratoVolumeSlide, slide_rule(param).first); return;    // K
        case 12: e = make_effect(K::TonePortaVolumeSlide, slide_rule(param).first); return;  // L
        case 15: e = make_effect(K::SampleOffset, p); return;                                // O
        case 17:
            if (l != 0) e = make_effect(K::Retrigger, l, h);
            return;                                                               // Q
        case 18: e = make_effect(K::Tremolo, h, l); return;                       // R
        case 19: e = nibble_command(module, kSpecialCommands[h], param, 'S'); return;  // S
        case 20:  // T: a tempo, or a slide by l a tick (down from 0x, up from 1x; T00 the last)
            // Below 32 the high nibble can only be 0 or 1, which gives the direction: 0x05 is -5
            // and 0x13 is 3. 0x00 is kept as a slide of 0, while 0x10 produces no effect.
            if (p >= 32)
                e = make_effect(K::SetTempo, p);
            else if (l != 0 || p == 0)
                e = make_effect(K::TempoSlide, h == 0 ? -l : l);
            return;
        case 21: e = make_effect(K::FineVibrato, h, l); return;  // U
        case 24:                                                 // X
            if (it)
                e = make_effect(K::SetPan, 0, 0, (static_cast<float>(p) - 128.0f) / 128.0f);
            else
                count_ignored_effect(module, "X");
            return;
        case 26:  // Z
            if (it)
                e = make_effect(K::FilterMacro, p);
            else
                count_ignored_effect(module, "Z");
            return;
        // Letters count from 1 here, so the command goes to letter_name unshifted. It is tallied
        // even when its parameter is 0.
        default: count_ignored_effect(module, letter_name(command)); return;
    }
}

// The byte's high nibble selects the action and the low one the amount, except for volumes, which
// run from 0x10 (0) to 0x50 (64). Bytes outside the tested ranges, such as 0x00 or 0xD0 to 0xEF,
// leave volume at -1 and no volume effect. The cell's pan is written only by 0xC0 to 0xCF and
// otherwise keeps its earlier value.
void translate_xm_volume(TrackerCell& cell, std::uint8_t v) {
    const int n = v & 15;
    cell.volume = -1;
    cell.volume_effect = {};
    if (v >= 0x10 && v <= 0x50)
        cell.volume = static_cast<std::int16_t>(v - 0x10);
    else if (v >= 0x60 && v <= 0x6F)
        cell.volume_effect = make_effect(K::VolumeSlide, -n);
    else if (v >= 0x70 && v <= 0x7F)
        cell.volume_effect = make_effect(K::VolumeSlide, n);
    else if (v >= 0x80 && v <= 0x8F)
        cell.volume_effect = make_effect(K::FineVolumeSlide, -n);
    else if (v >= 0x90 && v <= 0x9F)
        cell.volume_effect = make_effect(K::FineVolumeSlide, n);
    else if (v >= 0xA0 && v <= 0xAF)
        cell.volume_effect = make_effect(K::Vibrato, n, 0);
    else if (v >= 0xB0 && v <= 0xBF)
        cell.volume_effect = make_effect(K::Vibrato, 0, n);
    else if (v >= 0xC0 && v <= 0xCF)
        cell.pan = (static_cast<float>(n) - 7.5f) / 7.5f;
    else if (v >= 0xF0)
        cell.volume_effect = make_effect(K::TonePortamento, n * 16);
}

// Here the byte is cut into decimal bands, mostly ten values wide, and the offset within the band
// is the amount: 68 is a fine slide up by 3, 78 the same down. Pitch slides are scaled by 4, so
// 107 gives -8. Panning runs from 128 (-1) through 160 (0) to 192 (1). Portamento looks its speed
// up by offset, so its table needs ten entries. The gaps, 125 to 127 and 213 upward, set nothing.
void translate_it_volume(TrackerCell& cell, std::uint8_t v) {
    cell.volume = -1;
    cell.volume_effect = {};
    if (v <= 64)
        cell.volume = v;
    else if (v <= 74)
        cell.volume_effect = make_effect(K::FineVolumeSlide, v - 65);
    else if (v <= 84)
        cell.volume_effect = make_effect(K::FineVolumeSlide, -(v - 75));
    else if (v <= 94)
        cell.volume_effect = make_effect(K::VolumeSlide, v - 85);
    else if (v <= 104)
        cell.volume_effect = make_effect(K::VolumeSlide, -(v - 95));
    else if (v <= 114)
        cell.volume_effect = make_effect(K::PitchSlide, 0, -4 * (v - 105));
    else if (v <= 124)
        cell.volume_effect = make_effect(K::PitchSlide, 0, 4 * (v - 115));
    else if (v >= 128 && v <= 192)
        cell.pan = (static_cast<float>(v) - 128.0f - 32.0f) / 32.0f;
    else if (v >= 193 && v <= 202)
        cell.volume_effect = make_effect(K::TonePortamento, kItPortamentoSpeeds[v - 193]);
    else if (v >= 203 && v <= 212)
        cell.volume_effect = make_effect(K::Vibrato, 0, v - 203);
}

}  // namespace zunt::daw::tracker
