#pragma once
// Public interface: the body subsystem's state that a run owns, its records, and the changes of
// the recipe that drop what depends on it.
//
// The state holds the recipe (parameters and acoustic sources) and everything derived from it: the
// rest body, a simulation run, the mesh and its detail. A derived result is never patched when
// the recipe changes; it is dropped, and the next builtin that needs it rebuilds it. The rest body
// and the simulation are placeholders until their builders exist: what matters here is that a
// change drops exactly the right ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/body/body_sim.hpp"
#include "zunt/body/humanoid.hpp"
#include "zunt/body/model.hpp"
#include "zunt/body/params.hpp"

namespace zunt::body {

// One acoustic source of the recipe.
struct BodySource {
    std::string name;
    float x = 0, y = 0, z = 0;
    float freq = 220;
    float amp = 1;
    float phase = 0;
    float start = 0;
    float duration = 0.02f;
    std::uint8_t wave = 0;  // 0 ricker, 1 sine burst, 2 impulse
    bool operator==(const BodySource&) const = default;
};

// A crease curve: cubic Bezier segments of four control points each (x, y, z); a segment's last
// point is the next one's first.
struct BodyCrease {
    std::vector<float> controls;  // 12 floats a segment
    float level = 0;              // the field level the curve was traced at
    float weight = 0;             // groove weight, 0.5..1, that surface detail cuts with
    float length = 0;             // metres, of the polyline the segments were fitted to
    bool closed = false;          // a loop: the last segment ends at the first one's start
};

struct BodyMesh {
    std::vector<float> positions;        // x, y, z a vertex
    std::vector<float> normals;          // x, y, z a vertex
    std::vector<float> uvs;              // u, v a vertex
    std::vector<std::uint32_t> indices;  // three a triangle
};

// What surface detail starts from, kept by crease detection: the smooth mesh the creases lie on,
// the smoothed crease field at its vertices, and the membrane level set (negative inside) with its
// grid, onto which new vertices are projected.
struct DetailBase {
    BodyMesh mesh;
    std::vector<float> values;  // one per mesh vertex
    std::vector<float> phi;     // one per node of `grid`
    GridSpec grid;
};

struct BodyRecipe {
    std::vector<BodySource> sources;
    BodyParams params = body_params_default();
    bool operator==(const BodyRecipe&) const = default;
};

// The body at rest sampled once: a signed distance field (metres, negative inside) on a grid whose
// spacing is the wave grid's divided by `up`, and the figure the skeleton comes from (the humanoid,
// or one fitted to a model's bounds).
struct RestBodyCache {
    std::vector<float> sdf;  // one sample a grid node
    Humanoid figure;
    GridSpec grid;
    std::uint32_t up = 1;  // refinement of this grid over the wave grid
    float dt = 0;          // simulation time step, 1 / sr seconds
};
// Two-channel sound: the finished simulation's microphones, or audio a body sound file brought.
struct BodyRecording {
    std::vector<float> left, right;  // equal lengths
    std::uint32_t sample_rate = 0;
};

// A listening run: the body mesh played to itself, a click at its mouth heard at its two ears. Its
// position is the simulation's step count.
struct ListenRun {
    WaveSim wave;              // no membrane; microphone 0 is the left ear
    std::uint64_t total = 0;   // steps to run
    std::uint32_t sample_rate = 0;
    std::uint8_t excite = 0;   // the test sound the result is heard with
};

struct BodyState {
    std::vector<BodyModel> models;            // loaded models, only ever appended to
    std::optional<std::size_t> active_model;  // index into the loaded models, none for the figure
    BodyRecipe recipe;                        // what a project file or sound file carries
    std::vector<float> displacement;  // per mesh vertex, thousandths of the mesh unit
    std::vector<std::string> notes;   // lines explaining what the system did on its own
    std::vector<BodyCrease> creases;
    std::vector<float> spectrum;            // the last listening run's band levels
    std::optional<RestBodyCache> rest;      // absent until something needs the rest body
    std::optional<BodySim> sim;             // the running simulation, dropped by recipe changes
    std::optional<ListenRun> listen;        // kept until the next listening run replaces it
    std::optional<BodyRecording> recording;  // kept by a finished run's mesh update or an import
    std::optional<BodyMesh> mesh;
    std::optional<DetailBase> detail_base;  // the smooth mesh kept when creases are found
    bool mesh_from_file = false;  // the mesh came from a body sound file
    std::string message;          // the status text of the last builtin that reported
};

// Sets a parameter (body_params_set) and drops what depends on it: the rest body and the
// simulation for the "body" and "sim" groups and for "c_air" and "c_body"; the simulation alone
// for the rest of "medium", "mic" and "membrane"; nothing for the other groups. False, with
// nothing changed, for a name outside the table.
bool body_state_param_set(BodyState& st, std::string_view name, double value);

// Every parameter back to its default and no sources; drops the rest body and the simulation.
void body_state_params_reset(BodyState& st);

// Appends a source named "src" and its index at `(x, y, z)`: the frequency raised to at least 1
// (no upper limit), the wave kind kept when 1 or 2, else 0; a position or frequency that is not
// finite counts as 0. Drops the simulation; returns the new index.
std::size_t body_sources_add(BodyState& st, float x, float y, float z, std::int64_t wave,
                             float freq);

// Removes the source at `index` (later ones move down) and drops the simulation; an index out of
// range does nothing.
void body_sources_remove(BodyState& st, std::size_t index);
void body_sources_clear(BodyState& st);

// Source fields by the names scripts use ("x", "y", "z", "freq", "amp", "phase", "start", "dur",
// "wave"). Reading an unknown field gives none; writing stores `value` by the field's rule (not
// finite counts as 0; "start" and "dur" at least 0; "freq" within 1..40000; "wave" truncated, kept
// when 1 or 2, else 0) and returns false for an unknown field.
std::optional<double> body_source_field(const BodySource& s, std::string_view field);
bool body_source_set_field(BodySource& s, std::string_view field, double value);

// The joints of the current body, in skeleton order: the rest body's figure when it is built, else
// the figure fitted to the bounds of the active model's scaled soup when it has a corner, else the
// figure that the parameters "height", "build", "arm_span" and "head_scale" make.
std::vector<SkeletonJoint> body_joint_list(const BodyState& st);

// The wave kind a code stands for: 1 and 2 as they are, anything else 0.
std::uint8_t body_wave_kind(std::int64_t code);

}  // namespace zunt::body
