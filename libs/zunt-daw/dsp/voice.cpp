// The singer instrument: parameters and presets, the pool of singers and note allocation, note
// starts and releases on a singer, the arpeggiator and the render driver.
#include "voice.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::daw::dsp {

namespace {

// A NaN input comes out as lo, because fmax and fmin return their other argument when one is NaN.
// A bad velocity therefore becomes 0 and a bad pan becomes -1.
float clamp_unit(float v, float lo) {
    return std::fmin(1.0f, std::fmax(lo, v));
}

void remove_key(std::vector<std::uint8_t>& keys, std::uint8_t key) {
    std::erase(keys, key);
}

}  // namespace

// While other keys remain in the stack the singer goes back to the most recent one by moving its
// target alone: the segments carry on and the gate stays open. The gate closes when the last key
// leaves.
void Singer::release(std::uint8_t key) {
    remove_key(held, key);
    if (!held.empty()) {
        target = held.back();
        return;
    }
    if (!segs.pending.empty()) {
        // The coda of an untimed note is sung now.
        std::swap(segs.active, segs.pending);
        // After the swap this holds the old segments with the long sustained vowel. Clearing it
        // drops that vowel and keeps a second release from singing it again.
        segs.pending.clear();
        enter_first_segment();
    }
    gate = false;
}

VoiceInstrument::VoiceInstrument(float rate) : p_(voice_param_defaults()), rate_(rate) {
    work_.onset.reserve(32);
    work_.nucleus.reserve(32);
    work_.coda.reserve(32);
    arp_held_.reserve(128);
    arp_sorted_.reserve(128);
    // arp_step lays out up to three octaves, and each held key appears once in arp_held_.
    arp_pattern_.reserve(3 * 128);
    arp_lyric_.reserve(256);
}

std::vector<Param> VoiceInstrument::params() const {
    std::vector<Param> out;
    out.reserve(Vp::Count);
    const auto names = voice_param_names();
    for (std::size_t i = 0; i < Vp::Count; ++i) out.push_back({names[i], p_[i]});
    return out;
}

// Values that are not finite and unknown names are ignored, so p_ stays finite and within 0 to 1
// for the code that scales it.
void VoiceInstrument::set_param(std::string_view name, float value) {
    if (!std::isfinite(value)) return;
    const std::size_t i = voice_param_index(name);
    if (i < Vp::Count) p_[i] = std::clamp(value, 0.0f, 1.0f);
}

std::optional<float> VoiceInstrument::get_param(std::string_view name) const {
    const std::size_t i = voice_param_index(name);
    if (i < Vp::Count) return p_[i];
    return std::nullopt;
}

std::span<const std::string_view> VoiceInstrument::preset_names() const {
    return voice_preset_names();
}

// An unknown name leaves the current sound alone. A known one starts from the defaults, so a
// parameter missing from the preset does not keep the value of the sound before it.
void VoiceInstrument::load_preset(std::string_view name) {
    for (const PatchPreset& preset : voice_presets()) {
        if (preset.name != name) continue;
        p_ = voice_param_defaults();
        for (const SavedParam& pair : preset.pairs) set_param(pair.name, pair.value);
        return;
    }
}

void VoiceInstrument::load_params(std::span<const SavedParam> saved) {
    p_ = voice_param_defaults();
    for (const SavedParam& entry : saved) set_param(entry.name, entry.value);
}

std::vector<float> VoiceInstrument::curve(std::string_view name, std::size_t points) const {
    if (name != "filter") return {};
    return voice_filter_curve(p_, points);
}

// A rejected tempo keeps the last good one. arp_step narrows the accepted value further, to 20 to
// 400.
void VoiceInstrument::set_tempo(double bpm) {
    if (std::isfinite(bpm) && bpm > 1.0) tempo_ = bpm;
}

std::size_t VoiceInstrument::wanted_extra() const {
    return std::min<std::size_t>(round_count(p_[Vp::Voices] * 7.0f), kSingers - 1);
}

// Brings the pool in line with the "voices" parameter before notes are assigned or sound is
// rendered. Raising it adds singers at once; lowering it cuts the notes of the surplus ones, which
// render_all still visits because count_ stays up.
void VoiceInstrument::sync_singers() {
    const std::size_t n = wanted_extra();
    // Singers join and never leave; their table entries start inactive.
    count_ = std::max(count_, n + 1);
    // The gain falls with the root of the number of singers: four get 1.3 / 2 = 0.65 each, eight
    // about 0.46, and a lone singer 1.
    norm_ = n + 1 > 1 ? std::min(1.3f / std::sqrt(static_cast<float>(n + 1)), 1.0f) : 1.0f;
    for (std::size_t i = n + 1; i < count_; ++i) {
        // A singer whose key is already up has an inactive slot and is left to finish the coda
        // that release gave it.
        if (!slots_[i].active) continue;
        slots_[i].active = false;
        Singer& s = singers_[i];
        s.held.clear();
        s.gate = false;
        s.segs.active.clear();
        s.segs.pending.clear();
    }
}

// Puts a key on top of the singer's stack and replaces its segments with those of the lyric.
// Whether the pitch jumps to the key or glides from where it is depends on the state the previous
// note left behind.
void VoiceInstrument::singer_note_start(Singer& s, std::uint8_t key, std::string_view lyric,
                                        float velocity, float pan, float duration) {
    // Removing the key first keeps it in the stack once, so a single release takes it out.
    remove_key(s.held, key);
    s.held.push_back(key);
    s.target = key;
    s.velocity = clamp_unit(velocity, 0.0f);
    s.pan = clamp_unit(pan, -1.0f);
    const bool tilde = !lyric.empty() && lyric.front() == '~';
    // With the gate open neither kind of note resets, so overlapping notes glide. They differ once
    // the gate has closed: at a level of 0.3 a '~' note still glides from the old pitch, while a
    // plain one starts on its key with a new scoop.
    const bool reset = tilde ? !(s.gate || s.level > 0.02f) : !s.gate;
    if (reset) {
        s.pitch = key;
        s.time = 0.0f;
        s.scoop = -300.0f * p_[Vp::Scoop];
    }
    const std::size_t first = lyric.find_first_not_of('~');
    const std::string_view rest = first == std::string_view::npos ? "" : lyric.substr(first);
    // The singer's current formants go in so that a '~' note without text can keep the vowel being
    // sung. A lyric made of tildes alone counts as having no text.
    lyric_segments_into(rest, duration, tilde, rate_, p_[Vp::Cons], p_[Vp::Vowel],
                        {s.f1, s.f2, s.f3}, work_, s.segs);
    s.enter_first_segment();
    // This must come after the reset test above, which reads the gate of the previous note.
    s.gate = true;
}

// Picks a singer in four steps, each tried when the ones before found none, then starts the note
// on it. With one singer the slots are bypassed and overlapping keys share that singer's stack.
void VoiceInstrument::note_start(std::uint8_t key, std::string_view lyric, float velocity,
                                 float pan, float duration) {
    sync_singers();
    const std::size_t n = wanted_extra();
    if (n == 0) {
        singer_note_start(singers_[0], key, lyric, velocity, pan, duration);
        return;
    }
    const bool legato = !lyric.empty() && lyric.front() == '~';
    const std::uint64_t stamp = note_counter_++;
    constexpr std::size_t kNone = kSingers;
    std::size_t h = kNone;
    bool stolen = false;
    // 1: the singer already on this key.
    for (std::size_t i = 0; i <= n && h == kNone; ++i)
        if (slots_[i].active && slots_[i].key == key) h = i;
    // 2: a legato note joins the nearest-pitched sounding singer not assigned since the render.
    if (h == kNone && legato) {
        float best = 0;
        for (std::size_t i = 0; i <= n; ++i) {
            const Singer& s = singers_[i];
            // Skipping fresh singers makes the '~' notes of one chord spread over different
            // singers. Without it the second note would take over the singer just given to the
            // first.
            if (slots_[i].fresh || !(slots_[i].active || s.level > 0.02f)) continue;
            const float d = std::fabs(s.pitch - static_cast<float>(key));
            // For key 62 with singers at 60 and 67 the distances are 2 and 5, so the one at 60
            // moves. On a tie the lower index stays.
            if (h == kNone || d < best) h = i, best = d;
        }
    }
    // 3: the quietest free singer.
    if (h == kNone) {
        for (std::size_t i = 0; i <= n; ++i)
            if (!slots_[i].active && (h == kNone || singers_[i].level < singers_[h].level)) h = i;
    }
    // 4: the oldest note is stolen.
    if (h == kNone) {
        h = 0;
        for (std::size_t i = 1; i <= n; ++i)
            if (slots_[i].age < slots_[h].age) h = i;
        stolen = true;
    }
    SingerSlot& slot = slots_[h];
    Singer& s = singers_[h];
    // The singer leaves its old key for good. If that key stayed in the stack, releasing the new
    // one would send the singer back to it.
    if (slot.active && slot.key != key) remove_key(s.held, slot.key);
    slot = {true, key, stamp + 1, true};
    singer_note_start(s, key, lyric, velocity, pan, duration);
    // A stolen singer usually has its gate open, so singer_note_start would let it glide from the
    // stolen note. Setting the pitch here makes the new note begin on its own key.
    if (stolen && !legato) {
        s.pitch = key;
        s.time = 0.0f;
    }
}

// Frees the slot before releasing the singer, so the singer can take a new note while its coda or
// tail still sounds; note_start ranks such singers by level.
void VoiceInstrument::release_key(std::uint8_t key) {
    const std::size_t n = wanted_extra();
    if (n == 0) {
        singers_[0].release(key);
        return;
    }
    // The parameter may have risen since the last sync_singers, and singers from count_ on have
    // not taken part yet.
    const std::size_t last = std::min(n + 1, count_);
    for (std::size_t i = 0; i < last; ++i) {
        if (slots_[i].active && slots_[i].key == key) {
            slots_[i].active = false;
            singers_[i].release(key);
            return;
        }
    }
    // The key may sit in a singer's legato stack.
    for (std::size_t i = 0; i < last; ++i) singers_[i].release(key);
}

// An empty lyric and a duration of 0 make an untimed note on the vowel parameter, panned to the
// centre.
void VoiceInstrument::note_on(std::uint8_t key, float velocity) {
    note_on_full(key, {}, velocity, 0.0f, 0.5f, 0.5f, 0.0f);
}

void VoiceInstrument::note_on_pan(std::uint8_t key, float velocity, float pan, float, float) {
    note_on_full(key, {}, velocity, pan, 0.5f, 0.5f, 0.0f);
}

// With the arpeggiator on, a note is just added to the held list, and arp_step sings it later from
// within render. Otherwise it starts at once.
void VoiceInstrument::note_on_full(std::uint8_t key, std::string_view lyric, float velocity,
                                   float pan, float, float, float duration_frames) {
    if (p_[Vp::Arp] <= 0.5f) {
        note_start(key, lyric, velocity, pan, duration_frames);
        return;
    }
    // A key played again moves to the end of the list, which changes its place in the as-played
    // mode.
    std::erase_if(arp_held_, [key](const ArpNote& a) { return a.key == key; });
    // The first key of a new chord restarts the pattern, and a step count of 0 makes the next
    // render take a step at its first frame.
    if (arp_held_.empty()) {
        arp_counter_ = 0;
        arp_next_ = 0;
    }
    arp_held_.push_back({clamp_unit(velocity, 0.0f), key, clamp_unit(pan, -1.0f)});
    const std::size_t first = lyric.find_first_not_of('~');
    // The latest note's lyric replaces the stored one, even when it is empty, and every arpeggio
    // note is then sung with it.
    arp_lyric_.assign(first == std::string_view::npos ? "" : lyric.substr(first));
}

void VoiceInstrument::note_off(std::uint8_t key) {
    // After the arpeggiator is switched off its held list survives until the next render, and
    // until then keys still go through that list.
    if (p_[Vp::Arp] <= 0.5f && arp_held_.empty()) {
        release_key(key);
        return;
    }
    std::erase_if(arp_held_, [key](const ArpNote& a) { return a.key == key; });
    if (arp_held_.empty()) {
        if (arp_sounding_) release_key(arp_key_);
        arp_sounding_ = false;
        arp_gate_ = 0;
    }
}

// Clears the segments as well as the keys, so unlike a normal release no coda is sung. It covers
// all count_ singers, including those above the present "voices" setting.
void VoiceInstrument::all_notes_off() {
    arp_held_.clear();
    arp_sounding_ = false;
    arp_gate_ = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        Singer& s = singers_[i];
        s.held.clear();
        s.segs.active.clear();
        s.segs.pending.clear();
        s.gate = false;
        slots_[i].active = false;
    }
}

void VoiceInstrument::render_all(std::span<float> stereo) {
    for (std::size_t i = 0; i < count_; ++i) singer_render(singers_[i], p_, rate_, norm_, stereo);
}

// Runs when the step countdown reaches 0: sets the next countdown, ends the previous note,
// rebuilds the pattern from the held notes and starts one of them. Rebuilding on each step lets
// changes of chord, mode or octaves take effect at the next note.
void VoiceInstrument::arp_step() {
    if (arp_held_.empty()) {
        // kNoStep stops render's countdown until note_on_full sets it back to 0 for a new chord.
        arp_next_ = kNoStep;
        return;
    }
    static constexpr double kBeats[] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8};
    const std::size_t rate_index = std::min<std::size_t>(5, round_count(p_[Vp::ArpRate] * 5.0f));
    // At 48000 frames a second, a tempo of 120 and a quarter of a beat, this is 24000 / 4 = 6000
    // frames.
    const double step = std::trunc(static_cast<double>(rate_) * 60.0 /
                                   std::min(400.0, std::max(20.0, tempo_)) * kBeats[rate_index]);
    arp_next_ = std::max<std::uint64_t>(step > 0 ? static_cast<std::uint64_t>(step) : 0, 32);
    if (arp_sounding_) {
        arp_sounding_ = false;
        release_key(arp_key_);
    }
    const std::size_t octaves = round_count(p_[Vp::ArpOct] * 2.0f) + 1;
    const std::size_t mode = round_count(p_[Vp::ArpMode] * 4.0f);

    // The pattern: the held notes (sorted by key, stably, except as played), octave by octave.
    arp_sorted_.assign(arp_held_.begin(), arp_held_.end());
    if (mode != 4) {
        for (std::size_t i = 1; i < arp_sorted_.size(); ++i)
            for (std::size_t j = i; j > 0 && arp_sorted_[j - 1].key > arp_sorted_[j].key; --j)
                std::swap(arp_sorted_[j - 1], arp_sorted_[j]);
    }
    arp_pattern_.clear();
    // Keys that would pass 127 are left out rather than folded back: key 120 over two octaves
    // gives 120 alone, since 132 does not fit.
    for (std::size_t o = 0; o < octaves; ++o)
        for (const ArpNote& note : arp_sorted_)
            if (note.key + 12 * o <= 127)
                arp_pattern_.push_back(
                    {note.velocity, static_cast<std::uint8_t>(note.key + 12 * o), note.pan});
    if (mode == 1) std::reverse(arp_pattern_.begin(), arp_pattern_.end());
    if (arp_pattern_.empty()) {
        arp_gate_ = 0;
        arp_counter_ = 0;
        return;
    }
    const std::uint64_t m = arp_pattern_.size();
    const std::uint64_t c = arp_counter_++;
    std::uint64_t index = c % m;
    if (mode == 2) {
        // One note needs its own case, because the period below would be 0 and the remainder
        // undefined.
        if (m == 1) {
            index = 0;
        } else {
            // Up and down without repeating the ends: four notes have a period of 6 and give the
            // indexes 0, 1, 2, 3, 2, 1.
            const std::uint64_t period = 2 * m - 2;
            const std::uint64_t r = c % period;
            index = r < m ? r : period - r;
        }
    } else if (mode == 3) {
        const float r = singers_[0].random.bipolar();
        // The limit of m - 1 covers a random value of magnitude 1, which would otherwise index one
        // past the end.
        index = std::min<std::uint64_t>(
            m - 1, static_cast<std::uint64_t>(static_cast<float>(m) * std::fabs(r)));
    }
    const ArpNote note = arp_pattern_[index];
    // A gate of 0.5 on a 6000-frame step holds the note for 3000 frames. The lower bound of 0.05
    // keeps a gate of 0 audible.
    const float hold = std::trunc(std::min(1.0f, std::max(0.05f, p_[Vp::ArpGate])) *
                                  static_cast<float>(arp_next_));
    arp_gate_ = std::max<std::uint64_t>(static_cast<std::uint64_t>(hold), 16);
    arp_sounding_ = true;
    arp_key_ = note.key;
    // With a lyric the hold time is passed on, so the syllable and its coda are fitted into it.
    // Without one the note is untimed and ends by release_key.
    note_start(note.key, arp_lyric_, note.velocity, note.pan, arp_lyric_.empty() ? 0.0f : hold);
}

void VoiceInstrument::render(std::span<float> stereo) {
    const std::size_t frames = stereo.size() / 2;
    sync_singers();
    // Notes that arrive between two renders count as one chord; from here on their singers may be
    // joined by '~' notes.
    for (SingerSlot& slot : slots_) slot.fresh = false;
    if (p_[Vp::Arp] <= 0.5f) {
        // The arpeggiator was switched off while its note sounded. No later step or gate would end
        // that note, so it is released here.
        if (arp_sounding_) {
            arp_sounding_ = false;
            release_key(arp_key_);
        }
        arp_held_.clear();
        render_all(stereo.first(2 * frames));
        return;
    }
    std::uint64_t p = 0;
    while (p < frames) {
        if (arp_next_ == 0) arp_step();
        // Rendering is cut at each step and gate end, so they land on the exact frame whatever the
        // buffer size. With 512-frame buffers and a gate of 3000, the sixth buffer is split into
        // 440 frames before the release and 72 after it.
        std::uint64_t chunk = std::min<std::uint64_t>(frames - p, arp_next_);
        if (arp_gate_ != 0 && arp_gate_ < chunk) chunk = arp_gate_;
        chunk = std::max<std::uint64_t>(chunk, 1);
        render_all(stereo.subspan(2 * p, 2 * chunk));
        if (arp_next_ != kNoStep) arp_next_ -= std::min(arp_next_, chunk);
        if (arp_gate_ != 0) {
            arp_gate_ -= std::min(arp_gate_, chunk);
            if (arp_gate_ == 0 && arp_sounding_) {
                arp_sounding_ = false;
                release_key(arp_key_);
            }
        }
        p += chunk;
    }
}

}  // namespace zunt::daw::dsp
