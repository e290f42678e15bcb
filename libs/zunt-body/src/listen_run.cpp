// The listening run on the body state: start, chunked stepping, and the written result.
#include "zunt/body/listen_run.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "zunt/body/body_file.hpp"
#include "zunt/body/listen.hpp"
#include "zunt/body/signature.hpp"
#include "zunt/body/wavio.hpp"

namespace zunt::body {
namespace {

// The listening medium: the body carries the speed of air and differs only in density.
constexpr std::uint64_t kSponge = 8;
constexpr float kDamping = 0.0003f;
constexpr float kDriveTau = 0.01f;
// The clock is read once per chunk, so a call can overrun its budget by up to 32 steps' work.
constexpr std::uint64_t kListenChunk = 32;
// The microphones' lists are reserved up front only for runs of a sane length; a longer one grows
// them as it goes.
constexpr std::uint64_t kReserveLimit = std::uint64_t{1} << 22;

}  // namespace

// Plans the run, builds its solid mask and stores a fresh simulation in the state, returning the
// number of steps to take. The mesh is read only here, so it may change or go away while the run
// is stepped.
Result<std::uint64_t> listen_begin(BodyState& st) {
    const BodyMesh* mesh = st.mesh ? &*st.mesh : nullptr;
    const BodyParams& params = st.recipe.params;
    auto plan = listen_plan(mesh, params);
    if (!plan) return std::unexpected(plan.error());
    // Dereferencing is fine at this point: listen_plan has already failed on a null mesh.
    auto solid = listen_solid(*mesh, plan->grid);
    if (!solid) return std::unexpected(solid.error());

    WaveMedium medium;
    medium.sponge_cells = kSponge;
    medium.c_air = static_cast<float>(body_params_get(params, "c_air"));
    medium.body_speed = 1;
    medium.body_density = static_cast<float>(body_params_get(params, "sig_rho"));
    medium.damping = kDamping;
    medium.dt = plan->dt;
    medium.tau = kDriveTau;
    const std::array<BodySource, 1> mouth = {plan->mouth};
    ListenRun run{wave_sim_new(plan->grid, *solid, medium, mouth, plan->ears,
                               std::min(plan->total, kReserveLimit)),
                  plan->total, plan->sample_rate, plan->excite};
    // Assigned last, so any failure above leaves the former run and its recordings in place.
    st.listen = std::move(run);
    return plan->total;
}

// Steps until the run ends or `budget_ms` has passed, then returns the steps done and the total.
// An unfinished run advances by at least one chunk even on a zero or negative budget, so repeated
// calls reach the end.
std::pair<std::uint64_t, std::uint64_t> listen_step(BodyState& st, float budget_ms) {
    if (!st.listen) return {0, 0};
    using Clock = std::chrono::steady_clock;
    ListenRun& run = *st.listen;
    // NaN would make `ms >= budget` false for good and run to the end in one call; 0 stops after
    // one chunk.
    const double budget = std::isnan(budget_ms) ? 0.0 : budget_ms;
    const Clock::time_point start = Clock::now();
    while (run.wave.steps < run.total) {
        // The last chunk is cut to what remains: a total of 100 goes 32, 32, 32, 4.
        wave_sim_step(run.wave, std::min(kListenChunk, run.total - run.wave.steps));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (ms >= budget) break;
    }
    return {run.wave.steps, run.total};
}

bool listen_done(const BodyState& st) {
    return st.listen && st.listen->wave.steps >= st.listen->total;
}

// Builds the signature from what the two microphones have recorded so far and writes it as a
// 16-bit stereo WAV. It doesn't ask for listen_done, only for a nonempty first recording, and
// leaves the run in place so it can be written again.
Result<std::string> listen_finish(BodyState& st, const std::string& path) {
    if (!st.listen) return std::unexpected("start listening first");
    const ListenRun& run = *st.listen;
    const auto& mics = run.wave.mic_out;
    if (mics.size() != 2 || mics[0].empty()) return std::unexpected("signature has not run");
    // Keeps the rate nonzero for the division in the message.
    const std::uint32_t sr = std::max<std::uint32_t>(run.sample_rate, 1);
    Signature sig = signature_of(mics[0], mics[1], sr, run.excite);
    const Bytes wav = wav_encode_stereo(sr, sig.left, sig.right, 16, {});
    // A view into `wav`, which must outlive the write.
    const std::string_view bytes(reinterpret_cast<const char*>(wav.data()), wav.size());
    if (auto written = write_file_with_context(path, bytes); !written)
        return std::unexpected(written.error());
    // Published only after the write succeeded, so a bad path leaves the old spectrum and notes.
    st.spectrum = std::move(sig.bands);
    st.notes = std::move(sig.notes);
    return fmt::format("{:.2f} s signature → {}",
                       static_cast<double>(sig.left.size()) / static_cast<double>(sr), path);
}

}  // namespace zunt::body
