// The SoundFont player's split render: one span's voice groups spread over the pool. Within a
// render no voice starts and each voice's steps read only its own fields, so the groups are
// independent, and a voice gives the same shares whatever lanes and block lengths it is rendered
// in; only the sums tie the voices, since float addition depends on its order. Each group
// therefore writes its voices' shares of every frame into its own part of the instrument's
// scratch, and one pass then adds them into the output voice after voice: the adds, and so the
// bits, of the plain render (which adds a -0 for a lane gone silent, changing no sum).
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task.h>
#include <tbb/task_arena.h>

#include "soundfont.hpp"
#include "zunt/common/simd.hpp"

namespace zunt::daw::dsp {

namespace {

// out[i] += from[i] for every i, four at a time where four remain.
void add_shares(std::span<float> out, const float* from) {
    using F4 = simd::VecF<4>;
    std::size_t i = 0;
    for (; i + 4 <= out.size(); i += 4)
        simd::store(out.data() + i, simd::load<F4>(out.data() + i) + simd::load<F4>(from + i));
    for (; i < out.size(); ++i) out[i] += from[i];
}

}  // namespace

bool SoundFontInstrument::may_split() {
    // A thread the scheduler has never seen is asked nothing more: asking would set it up, which
    // allocates.
    if (tbb::this_task_arena::current_thread_index() == tbb::task_arena::not_initialized)
        return false;
    return tbb::task::current_context() != nullptr && tbb::this_task_arena::max_concurrency() > 1;
}

void SoundFontInstrument::render_split(const Groups& groups, std::span<float> stereo, float gain,
                                       float pitch) {
    const std::size_t stride = stereo.size();
    if (shares_.empty()) shares_.resize(kVoices * 2 * kSplitFrames);
    std::array<std::size_t, kVoices / kGroupLanes> rendered{};
    // Isolated: while this thread waits for a group another took, it takes no other task of the
    // pool (a whole track's render) that would hold this span up.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, groups.size, 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t g = r.begin(); g != r.end(); ++g)
                    rendered[g] = render_group(groups.voices[g], groups.counts[g], stereo, gain,
                                               pitch, shares_.data() + kGroupLanes * g * stride);
            },
            tbb::simple_partitioner());
    });
    for (std::size_t g = 0; g < groups.size; ++g)
        for (std::size_t j = 0; j < groups.counts[g]; ++j)
            add_shares(stereo.first(2 * rendered[g]),
                       shares_.data() + (kGroupLanes * g + j) * stride);
}

}  // namespace zunt::daw::dsp
