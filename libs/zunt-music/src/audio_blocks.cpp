// Conversion of decoded blocks into the stereo and mono lists.
#include "audio_blocks.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "zunt/common/huge_pages.hpp"

namespace zunt::music {

namespace {

// A double narrowed to f32; values past the f32 range become infinities (a plain conversion of
// them is undefined).
float narrow(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax) return std::numeric_limits<float>::infinity();
    if (x < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

// A packed 24-bit sample: three bytes, little-endian.
struct Packed24 {
    std::uint8_t b[3];
};

template <class T>
float to_float(T x);
template <>
float to_float(std::uint8_t x) {
    return static_cast<float>(static_cast<int>(x) - 128) / 128.0f;
}
template <>
float to_float(std::int16_t x) {
    return static_cast<float>(x) / 32768.0f;
}
template <>
float to_float(std::int32_t x) {
    return static_cast<float>(x) / 2147483648.0f;
}
template <>
float to_float(Packed24 x) {
    const std::uint32_t top = static_cast<std::uint32_t>(x.b[0]) << 8 |
                              static_cast<std::uint32_t>(x.b[1]) << 16 |
                              static_cast<std::uint32_t>(x.b[2]) << 24;
    return to_float(static_cast<std::int32_t>(top));
}
template <>
float to_float(std::int64_t x) {
    return static_cast<float>(x) / 9223372036854775808.0f;
}
template <>
float to_float(float x) {
    return x;
}
template <>
float to_float(double x) {
    return narrow(x);
}

// Frames [first, first + count) of a block. `Channels` fixes the channel count where it is known
// (mono and stereo, nearly every file), so that the loop compiles to straight vector code; 0 takes
// it from the block.
template <class T, bool Planar, std::size_t Channels>
void convert(const SampleBlock& b, std::size_t first, std::size_t count, float* stereo,
             float* mono) {
    const std::size_t channels = Channels != 0 ? Channels : b.channels;
    const float divisor = static_cast<float>(channels);
    auto sample = [&](std::size_t frame, std::size_t c) {
        const std::uint8_t* at = Planar ? b.planes[c] + frame * sizeof(T)
                                        : b.planes[0] + (frame * channels + c) * sizeof(T);
        T x;
        std::memcpy(&x, at, sizeof(T));
        return to_float(x);
    };
    for (std::size_t f = 0; f < count; ++f) {
        const float left = sample(first + f, 0);
        const float right = channels >= 2 ? sample(first + f, 1) : left;
        float sum = left;
        if (channels >= 2) sum += right;
        for (std::size_t c = 2; c < channels; ++c) sum += sample(first + f, c);
        stereo[2 * f] = left;
        stereo[2 * f + 1] = right;
        mono[f] = sum / divisor;
    }
}

using Converter = void (*)(const SampleBlock&, std::size_t, std::size_t, float*, float*);

template <class T, bool Planar>
Converter converter_for_layout(std::size_t channels) {
    switch (channels) {
        case 1: return convert<T, Planar, 1>;
        case 2: return convert<T, Planar, 2>;
        default: return convert<T, Planar, 0>;
    }
}

template <class T>
Converter converter_for_type(const SampleBlock& b) {
    return b.planar ? converter_for_layout<T, true>(b.channels)
                    : converter_for_layout<T, false>(b.channels);
}

Converter converter_for(const SampleBlock& b) {
    switch (b.kind) {
        case SampleKind::U8: return converter_for_type<std::uint8_t>(b);
        case SampleKind::S16: return converter_for_type<std::int16_t>(b);
        case SampleKind::S24: return converter_for_type<Packed24>(b);
        case SampleKind::S32: return converter_for_type<std::int32_t>(b);
        case SampleKind::S64: return converter_for_type<std::int64_t>(b);
        case SampleKind::F32: return converter_for_type<float>(b);
        case SampleKind::F64: return converter_for_type<double>(b);
    }
    return converter_for_type<float>(b);
}

// Minutes of sound are hundreds of megabytes written once.
void prefer_huge_pages(const std::vector<float>& list) {
    advise_huge_pages(list.data(), list.capacity() * sizeof(float));
}

}  // namespace

// Populates the pages under frames [from, frames) of both lists, never more than kPopulateAhead
// frames past what the writer has reported; it gives up quietly where the kernel cannot populate
// (before Linux 5.14), leaving the faults to the writer as before. Clearing fresh pages is slow
// enough (on a virtual machine the host supplies each one) that one helper falls behind a fast
// codec, so a few helpers take the chunks in turn.
class AudioCollector::PagesAhead {
  public:
    PagesAhead(float* stereo, float* mono, std::size_t from, std::size_t frames)
        : stereo_(stereo),
          mono_(mono),
          frames_(frames),
          written_(from),
          last_chunk_(from / kChunk) {
        const std::size_t helpers = helper_count();
        for (std::size_t i = 0; i < helpers; ++i) {
            try {
                threads_.emplace_back(
                    [this, from, i, helpers] { run(from + i * kChunk, helpers); });
            } catch (const std::system_error&) {
                if (threads_.empty()) throw;
                break;  // fewer helpers; the writer takes what they leave
            }
        }
    }
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    ~PagesAhead() {
        written_.store(kStop);
        written_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // The writer has stored `frames` frames; the helpers are woken only when it reaches a new
    // chunk, not on every block.
    void written(std::size_t frames) {
        written_.store(frames);
        if (frames / kChunk != last_chunk_) {
            last_chunk_ = frames / kChunk;
            written_.notify_all();
        }
    }

  private:
    static constexpr std::size_t kStop = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t kChunk = std::size_t{1} << 16;  // frames per populate call
    // Up to three helpers, leaving a core to the writer.
    static std::size_t helper_count() {
        const std::size_t cores = std::thread::hardware_concurrency();
        return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 3);
    }

    // Populates the chunks that start at `at`, `at` + stride chunks, ...
    void run(std::size_t at, std::size_t stride) {
        while (at < frames_) {
            const std::size_t w = written_.load();
            if (w == kStop) return;
            const std::size_t target = std::min(frames_, w + kPopulateAhead);
            const std::size_t end = std::min(frames_, at + kChunk);
            if (end <= target) {
                if (!populate(mono_ + at, end - at) || !populate(stereo_ + 2 * at, 2 * (end - at)))
                    return;
                at += stride * kChunk;
                continue;
            }
            // Ahead by the whole distance: sleep until the writer is further on.
            written_.wait(w);
        }
    }

    static bool populate(const float* from, std::size_t count) {
        static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(from + count);
        return ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
    }

    float* stereo_;
    float* mono_;
    std::size_t frames_;                // the room of the lists, in frames
    std::atomic<std::size_t> written_;  // frames stored so far, or kStop
    std::size_t last_chunk_;            // the writer's chunk at its last wake-up call
    std::vector<std::thread> threads_;
};

AudioCollector::AudioCollector(std::size_t max_frames) : max_frames_(max_frames) {}

AudioCollector::~AudioCollector() = default;

void AudioCollector::grow(std::size_t frames) {
    ahead_.reset();
    stereo_.reserve(2 * frames);
    mono_.reserve(frames);
    prefer_huge_pages(stereo_);
    prefer_huge_pages(mono_);
    const std::size_t room = std::min(mono_.capacity(), stereo_.capacity() / 2);
    if (room < kPopulateFrom || room <= mono_.size()) return;
    try {
        ahead_ = std::make_unique<PagesAhead>(stereo_.data(), mono_.data(), mono_.size(), room);
    } catch (const std::system_error&) {
        // No thread to spare: the writer takes the faults itself.
    }
}

void AudioCollector::reserve(std::size_t frames) {
    grow(std::min(frames, max_frames_));
}

bool AudioCollector::append(const SampleBlock& block) {
    if (block.frames == 0 || block.channels == 0) return true;
    const std::size_t at = mono_.size();
    if (block.frames > max_frames_ - at) return false;
    // The lists grow by doubling, but never to room past the bound.
    if (at + block.frames > mono_.capacity())
        grow(std::min(std::max(2 * mono_.capacity(), at + block.frames), max_frames_));
    // A slice at a time is converted into scratch that stays in the cache and appended from
    // there: the lists' memory is written once, with no zero-fill ahead of the conversion.
    constexpr std::size_t kSlice = 512;
    float stereo[2 * kSlice], mono[kSlice];
    const Converter convert = converter_for(block);
    for (std::size_t first = 0; first < block.frames; first += kSlice) {
        const std::size_t n = std::min(kSlice, block.frames - first);
        convert(block, first, n, stereo, mono);
        stereo_.insert(stereo_.end(), stereo, stereo + 2 * n);
        mono_.insert(mono_.end(), mono, mono + n);
    }
    if (ahead_) ahead_->written(mono_.size());
    return true;
}

void AudioCollector::truncate(std::size_t frames) {
    if (frames >= mono_.size()) return;
    mono_.resize(frames);
    stereo_.resize(2 * frames);
}

DecodedAudio AudioCollector::finish(std::size_t channels, std::uint32_t sample_rate) {
    ahead_.reset();
    DecodedAudio out;
    out.channels = std::max<std::size_t>(channels, 1);
    out.sample_rate = sample_rate;
    out.duration = static_cast<float>(mono_.size()) /
                   static_cast<float>(std::max<std::uint32_t>(sample_rate, 1));
    out.stereo = std::move(stereo_);
    out.mono = std::move(mono_);
    stereo_.clear();
    mono_.clear();
    return out;
}

}  // namespace zunt::music
