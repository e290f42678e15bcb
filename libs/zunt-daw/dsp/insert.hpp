#pragma once
// The insert processor of a sampler zone (and of the drum kit's pieces): a fixed chain of a
// multimode filter, drive, sample-rate reduction, bit crushing, a transient shaper ("punch"), a
// compressor ("squash"), a ping-pong echo, a small reverb and stereo width, run one stereo frame
// at a time. Each stage costs one comparison while it is off; a neutral setting passes the frame
// untouched. The echo lines and reverb buffers are made when a setting first needs them, on the
// thread that changes the setting (`prepare`), so the render thread never allocates; a frame that
// still finds them missing passes the stage by.

#include <cmath>

namespace zunt::daw::dsp {

// The 14 settings, each read as a 0..1 control.
struct InsertParams {
    float filter = 0.0f;  // below 0.25 off; low-pass, from 0.5 high-pass, from 0.75 band-pass
    float cutoff = 0.8f;
    float reso = 0.25f;
    float drive = 0.0f;
    float crush = 0.0f;
    float rate = 0.0f;
    float punch = 0.5f;
    float squash = 0.0f;
    float echo = 0.0f;
    float time = 0.35f;
    float fb = 0.35f;
    float verb = 0.0f;
    float size = 0.4f;
    float widen = 0.5f;
    bool operator==(const InsertParams&) const = default;
};

// Whether every stage is off: the frame passes unchanged.
inline bool insert_neutral(const InsertParams& p) {
    const auto centred = [](float x) { return std::abs(x - 0.5f) < 0.01f; };
    return p.filter < 0.25f && p.drive <= 0 && p.crush <= 0 && p.rate <= 0 && centred(p.punch) &&
           p.squash <= 0 && p.echo <= 0 && p.verb <= 0 && centred(p.widen);
}

}  // namespace zunt::daw::dsp
