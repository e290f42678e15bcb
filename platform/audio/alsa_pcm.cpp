// The ALSA pieces that the output and capture halves share.
#include "platform/audio/alsa_pcm.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>

namespace zunt::platform::alsa {

namespace {

// Probes what an open PCM handle offers and supplies what a stream's thread needs to stop, keep
// time and recover. config_ranges starts from the handle's full parameter set and narrows copies
// of it, first by channel count and then by format, reading the limits left in each. StopFlag
// shares its flag between threads under a mutex. ClockHold has no lock, so one thread must own it;
// wait_or_recover restarts it whenever the device asks for a wait.
void silent_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// Row order is also the order of formats in config_ranges, which matters to default_config: I8 and
// I32 rank alike there, so with equal rates I32 wins as the later one.
struct FormatPair {
    SampleFormat ours;
    snd_pcm_format_t alsa;
};
// ALSA names no 64-bit integer format.
constexpr FormatPair kFormats[] = {
    {SampleFormat::I8, SND_PCM_FORMAT_S8},     {SampleFormat::I16, SND_PCM_FORMAT_S16},
    {SampleFormat::I32, SND_PCM_FORMAT_S32},   {SampleFormat::U8, SND_PCM_FORMAT_U8},
    {SampleFormat::U16, SND_PCM_FORMAT_U16},   {SampleFormat::U32, SND_PCM_FORMAT_U32},
    {SampleFormat::F32, SND_PCM_FORMAT_FLOAT}, {SampleFormat::F64, SND_PCM_FORMAT_FLOAT64},
};

// Channel counts beyond this are not offered: no engine here reads or writes that many.
constexpr unsigned kMaxChannels = 32;

}  // namespace

HwParams hw_params_copy(const snd_pcm_hw_params_t* from) {
    snd_pcm_hw_params_t* p = nullptr;
    if (snd_pcm_hw_params_malloc(&p) < 0) throw std::bad_alloc();
    // Without `from` the set is allocated but describes no device yet; config_ranges fills such a
    // set with snd_pcm_hw_params_any before reading it.
    if (from) snd_pcm_hw_params_copy(p, from);
    return HwParams(p);
}

snd_pcm_format_t alsa_format(SampleFormat f) noexcept {
    for (const FormatPair& p : kFormats)
        if (p.ours == f) return p.alsa;
    return SND_PCM_FORMAT_UNKNOWN;
}

std::expected<std::vector<ConfigRange>, int> config_ranges(snd_pcm_t* pcm) {
    HwParams any = hw_params_copy();
    if (int e = snd_pcm_hw_params_any(pcm, any.get()); e < 0) return std::unexpected(e);
    unsigned cmin = 0, cmax = 0;
    snd_pcm_hw_params_get_channels_min(any.get(), &cmin);
    snd_pcm_hw_params_get_channels_max(any.get(), &cmax);
    // A device whose fewest channels exceed 32 ends up with cmax below cmin, so no count passes
    // the test below and the result is empty, not an error.
    cmax = std::min(cmax, kMaxChannels);
    std::vector<unsigned> counts;
    // A device of 2 to 8 channels tries 2, 1, 2, 8 and keeps 2 and 8.
    for (unsigned c : {cmin, 1u, 2u, cmax}) {
        if (c >= 1 && c >= cmin && c <= cmax && std::ranges::find(counts, c) == counts.end())
            counts.push_back(c);
    }
    std::vector<ConfigRange> out;
    for (unsigned c : counts) {
        // Setting a value narrows the set for good, so each count, and each format below, needs a
        // fresh copy; otherwise the first choice would rule out the next.
        HwParams hc = hw_params_copy(any.get());
        if (snd_pcm_hw_params_set_channels(pcm, hc.get(), c) < 0) continue;
        for (const FormatPair& f : kFormats) {
            HwParams hf = hw_params_copy(hc.get());
            if (snd_pcm_hw_params_set_format(pcm, hf.get(), f.alsa) < 0) continue;
            unsigned rmin = 0, rmax = 0;
            int dir = 0;
            snd_pcm_hw_params_get_rate_min(hf.get(), &rmin, &dir);
            snd_pcm_hw_params_get_rate_max(hf.get(), &rmax, &dir);
            snd_pcm_uframes_t bmin = 0, bmax = 0;
            snd_pcm_hw_params_get_period_size_min(hf.get(), &bmin, &dir);
            snd_pcm_hw_params_get_period_size_max(hf.get(), &bmax, &dir);
            // snd_pcm_uframes_t can be 64 bits wide; without the cap a bound of 0x100000000 would
            // be cast to 0.
            constexpr snd_pcm_uframes_t kMost = 0xFFFFFFFF;
            out.push_back({static_cast<std::uint16_t>(c), f.ours, rmin, rmax,
                           static_cast<std::uint32_t>(std::min(bmin, kMost)),
                           static_cast<std::uint32_t>(std::min(bmax, kMost))});
        }
    }
    return out;
}

void StopFlag::stop() {
    {
        // Setting the flag under the lock keeps a waiter from testing it, missing the notification
        // and then sleeping out its full time.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

bool StopFlag::stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

void StopFlag::wait_for(std::chrono::duration<double> d) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, d, [this] { return stop_; });
}

std::chrono::duration<double> ClockHold::ahead() const {
    // At 48,000 Hz, 4,800 frames moved are 0.1 s of sound; 0.06 s after the anchor the result is
    // 0.04 s.
    return std::chrono::duration<double>(static_cast<double>(frames_) / rate_) -
           (std::chrono::steady_clock::now() - anchor_);
}

void ClockHold::restart() {
    // Anchor and count must change together: old frames against a new anchor would look far ahead
    // of the clock.
    anchor_ = std::chrono::steady_clock::now();
    frames_ = 0;
}

int wait_or_recover(snd_pcm_t* pcm, int err, ClockHold& hold) {
    if (err == -EAGAIN) {
        hold.restart();
        // A timeout after 50 ms gives 0 and also counts as success, so the caller regains control
        // regularly even if the device stays silent. A failed wait puts its own code in `err` for
        // the recovery below.
        err = snd_pcm_wait(pcm, 50);
        if (err >= 0) return 0;
    }
    return std::min(snd_pcm_recover(pcm, err, 1), 0);
}

void silence_alsa_messages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(silent_alsa_message); });
}

}  // namespace zunt::platform::alsa
