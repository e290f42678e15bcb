// Fuzz target: a body sound file imported into a body, through the program's audio decoder, the
// chunk walk, the mesh and recipe readers and, without a recipe or on request (the first byte),
// the estimate. A failed import must leave the body as it was; a successful one leaves a
// recording of equal channels and a mesh whose indices lie within its vertices.
#include <cstdlib>

#include "fuzz_target.hpp"
#include "zunt/body/wavio.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace {

zunt::Result<zunt::body::DecodedSound> decode(std::span<const std::uint8_t> bytes) {
    ZUNT_TRY(audio, zunt::music::decode_audio_bytes(bytes));
    return zunt::body::DecodedSound{std::move(audio.stereo), audio.sample_rate};
}

}  // namespace

// FFmpeg's libraries are loaded before the runs, as the audio target does.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)zunt::music::decode_audio_bytes({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::body;
    BodyState st;
    st.notes = {"before"};
    const bool estimate = size > 0 && (data[0] & 1);
    auto r = body_wav_import_bytes(st, std::span(data, size), estimate, decode);
    if (!r) {
        if (st.notes.size() != 1 || st.recording || st.mesh) std::abort();
        return 0;
    }
    if (!st.recording || st.recording->left.size() != st.recording->right.size()) std::abort();
    if (st.mesh)
        for (std::uint32_t i : st.mesh->indices)
            if (std::size_t{i} * 3 >= st.mesh->positions.size()) std::abort();
    return 0;
}
