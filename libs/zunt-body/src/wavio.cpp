// Body sound files: the RIFF/WAVE writer and chunk walk, the export of the recording with the
// recipe and mesh, and the import that restores or estimates them.
#include "zunt/body/wavio.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "le_bytes.hpp"
#include "zunt/body/analysis.hpp"
#include "zunt/body/body_file.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/body/recipe_json.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::body {
namespace {

// Export and import share these two ids. If one changes, files written before lose that part on
// import, and without a recipe chunk the import falls back to estimating from the sound.
constexpr std::array<char, 4> kRecipeId{'Z', 'B', 'D', 'Y'};
constexpr std::array<char, 4> kMeshId{'Z', 'B', 'M', 'S'};

void put_id(Bytes& out, std::string_view id) {
    for (char c : id) out.push_back(static_cast<std::uint8_t>(c));
}

// Bytes a sample takes: 2, 3 or 4.
std::uint32_t sample_bytes(std::uint32_t bits) {
    // A depth other than 24 or 32 falls back to 16 bits, so 20 gives 2 bytes.
    return bits == 24 ? 3 : bits == 32 ? 4 : 2;
}

void put_sample(Bytes& out, float s, std::uint32_t bits) {
    const float c = std::clamp(s, -1.0f, 1.0f);  // NaN stays NaN and converts to 0 below
    if (bits == 32) {
        put_f32(out, c);
    } else if (bits == 24) {
        // The cast to unsigned keeps the two's complement bits, and the loop writes the low three
        // bytes, lowest first: -1.0 becomes -8388607, stored as 01 00 80.
        const auto v = static_cast<std::uint32_t>(canvas::round_sat<std::int32_t>(c * 8388607.0f));
        for (int shift = 0; shift < 24; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    } else {
        put_u16(out, static_cast<std::uint16_t>(canvas::round_sat<std::int16_t>(c * 32767.0f)));
    }
}

// RIFF chunks start on even offsets, so 5 bytes of data take up 6.
std::size_t padded(std::size_t n) {
    return n + (n & 1);
}

double seconds(std::size_t frames, std::uint32_t rate) {
    // A rate of 0 counts as 1, which keeps the division finite.
    return static_cast<double>(frames) / std::max<double>(rate, 1);
}

// The view shares the caller's bytes and is valid no longer than they are.
std::string_view chunk_text(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

// The output starts as zeros and each repetition copies at most one period, so a longer period
// leaves silence after the sound and a shorter one cuts it. Samples a b c with period 5, twice,
// give a b c 0 0 a b c 0 0.
std::vector<float> signal_repeat_with_gap(std::span<const float> samples, std::size_t period,
                                          std::size_t times) {
    std::vector<float> out(period * times, 0.0f);
    const std::size_t take = std::min(samples.size(), period);
    for (std::size_t t = 0; t < times; ++t)
        std::copy_n(samples.begin(), take, out.begin() + static_cast<std::ptrdiff_t>(t * period));
    return out;
}

void riff_push_chunk(Bytes& out, std::array<char, 4> id, std::span<const std::uint8_t> data) {
    put_id(out, {id.data(), id.size()});
    // The length field holds the size without the pad byte, as RIFF asks, so 3 bytes of data make
    // a 12-byte chunk with a length of 3.
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
}

// The left channel sets the number of frames: a shorter right channel is filled with zeros and the
// excess of a longer one is dropped.
Bytes wav_encode_stereo(std::uint32_t rate, std::span<const float> left,
                        std::span<const float> right, std::uint32_t bits,
                        std::span<const ChunkOut> chunks) {
    const std::uint32_t width = sample_bytes(bits);
    const bool is_float = width == 4;
    const std::size_t frames = left.size();
    const std::size_t data_len = frames * 2 * width;
    // The RIFF size is written before the body, so this sum has to match what is appended below:
    // the form type, the fmt chunk, the fact chunk for float samples and the data chunk. 100
    // frames at 16 bits give 4 + 24 + 8 + 400 = 436, in a file of 444 bytes.
    std::size_t total = 4 + 24 + (is_float ? 12 : 0) + 8 + padded(data_len);
    for (const ChunkOut& c : chunks) total += 8 + padded(c.data.size());

    Bytes out;
    out.reserve(8 + total);
    put_id(out, "RIFF");
    put_u32(out, static_cast<std::uint32_t>(total));
    put_id(out, "WAVE");
    put_id(out, "fmt ");
    put_u32(out, 16);
    // Format 3 is IEEE float and 1 is integer PCM.
    put_u16(out, is_float ? 3 : 1);
    put_u16(out, 2);
    put_u32(out, rate);
    put_u32(out, rate * width * 2);
    put_u16(out, static_cast<std::uint16_t>(width * 2));
    put_u16(out, static_cast<std::uint16_t>(width * 8));
    if (is_float) {
        put_id(out, "fact");
        put_u32(out, 4);
        put_u32(out, static_cast<std::uint32_t>(frames));
    }
    put_id(out, "data");
    put_u32(out, static_cast<std::uint32_t>(data_len));
    for (std::size_t i = 0; i < frames; ++i) {
        // The depth is taken from the width and not from bits, so that the samples agree with the
        // header when a depth such as 20 has fallen back to 16.
        put_sample(out, left[i], width * 8);
        put_sample(out, i < right.size() ? right[i] : 0.0f, width * 8);
    }
    if (data_len & 1) out.push_back(0);
    for (const ChunkOut& c : chunks) riff_push_chunk(out, c.id, c.data);
    return out;
}

// The returned chunks are views into file, which has to outlive them. A chunk that claims more
// than is left is kept with the bytes there are and ends the walk, so a truncated file still
// yields its chunks.
Result<std::vector<RiffChunk>> riff_chunks(std::span<const std::uint8_t> file) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    std::vector<RiffChunk> chunks;
    std::size_t at = 12;
    // Both sizes are unsigned, so the subtraction relies on at never passing the end.
    while (file.size() - at >= 8) {
        RiffChunk c;
        std::memcpy(c.id.data(), file.data() + at, 4);
        const std::size_t n = get_u32(file, at + 4);
        const std::size_t start = at + 8;
        c.data = file.subspan(start, std::min(n, file.size() - start));
        chunks.push_back(c);
        if (n > file.size() - start) break;
        at = start + n + (n & 1);
        // An odd last chunk without its pad byte puts at one past the end; stopping here keeps the
        // loop condition from wrapping to a huge number.
        if (at > file.size()) break;
    }
    return chunks;
}

Result<std::string> body_wav_export(const BodyState& st, const std::string& path) {
    if (!st.recording) return fail("run the simulation to completion first");
    const BodyRecording& rec = *st.recording;
    const BodyParams& params = st.recipe.params;
    const double repeat = body_params_get(params, "wav_repeat");
    const double gap_s = body_params_get(params, "wav_gap");
    const std::uint32_t bits =
        canvas::round_sat<std::uint32_t>(body_params_get(params, "wav_bits"));
    const auto gain = static_cast<float>(body_params_get(params, "wav_gain"));

    const std::size_t frames = std::min(rec.left.size(), rec.right.size());
    // A repeat that rounds to 0 still writes the sound once.
    const std::size_t times = std::max<std::size_t>(canvas::round_sat<std::size_t>(repeat), 1);
    const std::size_t gap = canvas::round_sat<std::size_t>(rec.sample_rate * gap_s);
    const std::size_t period = frames + gap;
    // Files past the program's limit on what it builds are refused before any sample is made.
    const double sound_bytes = static_cast<double>(period) * static_cast<double>(times) * 2 *
                               sample_bytes(bits);
    if (sound_bytes > static_cast<double>(kWholeFileLimit))
        return fail("recording too long to write");

    std::vector<float> left = signal_repeat_with_gap(std::span(rec.left).first(frames), period, times);
    std::vector<float> right =
        signal_repeat_with_gap(std::span(rec.right).first(frames), period, times);
    // One peak serves both channels, which keeps the balance between left and right. The
    // comparison is false for NaN, so a NaN sample never becomes the peak.
    float peak = 0;
    for (const auto* channel : {&left, &right})
        for (float s : *channel) peak = std::abs(s) > peak ? std::abs(s) : peak;
    // The floor avoids a division by zero on silence. With a peak of 0.5 and a gain of 0.9 the
    // scale is 1.8, and a channel peaking at 0.25 ends at 0.45.
    const float scale = gain / std::max(peak, 1e-12f);
    for (auto* channel : {&left, &right})
        for (float& s : *channel) s *= scale;

    std::vector<ChunkOut> chunks;
    const std::string recipe = body_json_text(body_recipe_to_json(st.recipe), false);
    chunks.push_back({kRecipeId, Bytes(recipe.begin(), recipe.end())});
    if (st.mesh) chunks.push_back({kMeshId, mesh_chunk_encode(st.mesh->positions, st.mesh->indices)});
    const Bytes file = wav_encode_stereo(rec.sample_rate, left, right, bits, chunks);
    ZUNT_CHECK(write_file_with_context(path, chunk_text(file)));
    // The length told to the user includes the gap after the last repetition.
    return fmt::format("{:.2f} s, {} KB → {}", seconds(times * period, rec.sample_rate),
                       file.size() / 1024, path);
}

Result<std::string> body_wav_import(BodyState& st, const std::string& path, bool estimate,
                                    const AudioDecoder& decode) {
    // Only regular files are read: a device or a pipe could feed the reader up to the whole-file
    // limit before it gave up, or make it wait for a writer.
    auto read = read_regular_file(path);
    if (!read) return fail(fmt::format("{}: {}", path, os_error_text(read.error())));
    return body_wav_import_bytes(
        st, {reinterpret_cast<const std::uint8_t*>(read->data()), read->size()}, estimate, decode);
}

// All that can fail is done on local variables first, and st is written after the last check, so a
// failed import leaves the body as it was. Keep new checks above the point where st.notes is
// cleared.
Result<std::string> body_wav_import_bytes(BodyState& st, std::span<const std::uint8_t> bytes,
                                          bool estimate, const AudioDecoder& decode) {
    auto decoded = decode(bytes);
    // What no decoder reads and is no RIFF/WAVE file either is reported as such; a damaged WAVE
    // file gets the decoder's own reason.
    if (!decoded) return fail(riff_chunks(bytes) ? decoded.error() : "not a RIFF/WAVE file");
    DecodedSound& sound = *decoded;
    BodyRecording rec;
    rec.sample_rate = sound.sample_rate;
    // The decoder returns left and right interleaved, so a frame takes two values.
    const std::size_t frames = sound.stereo.size() / 2;
    rec.left.resize(frames);
    rec.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        rec.left[i] = sound.stereo[2 * i];
        rec.right[i] = sound.stereo[2 * i + 1];
    }

    std::optional<BodyRecipe> recipe;
    std::optional<BodyMesh> mesh;
    // A failed chunk walk is no error here: the decoder may have read another format, which then
    // has no recipe and is estimated. If a chunk id occurs twice, the later one wins. A chunk that
    // doesn't decode fails the whole import, even when an estimate was asked for.
    if (auto chunks = riff_chunks(bytes)) {
        for (const RiffChunk& c : *chunks) {
            if (c.id == kMeshId) {
                ZUNT_TRY(m, mesh_chunk_decode(c.data));
                mesh = std::move(m);
            } else if (c.id == kRecipeId) {
                auto doc = body_json_parse(chunk_text(c.data));
                if (!doc) return fail(fmt::format("ZBDY: {}", doc.error()));
                ZUNT_TRY(r, body_recipe_from_json(*doc));
                recipe = std::move(r);
            }
        }
    }

    // Every check is behind us once the estimate (when one is made) has succeeded.
    std::optional<BodyEstimate> guess;
    // A sound without a recipe is estimated whether or not the caller asked. The estimate starts
    // from the body's present recipe, so it runs before st.recipe is replaced, and a stored mesh
    // is dropped because it belongs to the recipe not used.
    if (!recipe || estimate) {
        ZUNT_TRY(g, body_estimate_from_audio(rec.left, rec.right,
                                             static_cast<float>(rec.sample_rate), st.recipe));
        guess = std::move(g);
        mesh.reset();
    }
    // The chunk keeps positions and indices only; the rest of the mesh is worked out from them as
    // the mesher does.
    if (mesh) {
        mesh_compute_normals(*mesh);
        mesh_compute_uvs(*mesh);
    }

    st.notes.clear();
    st.rest.reset();
    st.sim.reset();
    st.detail_base.reset();
    st.creases.clear();
    st.displacement.clear();  // it described the mesh being replaced
    st.recording = std::move(rec);
    // rec has been moved from by now, so the rate is read from its new place.
    const double secs = seconds(frames, st.recording->sample_rate);
    st.mesh_from_file = mesh.has_value();
    st.mesh = std::move(mesh);
    if (guess) {
        st.recipe = std::move(guess->recipe);
        st.notes = std::move(guess->notes);
        return fmt::format("estimated from audio, {} sources, {:.2f} s", st.recipe.sources.size(),
                           secs);
    }
    // Without a guess the recipe is present, since a missing one forces the estimate above.
    st.recipe = std::move(*recipe);
    st.notes.push_back("parameters read from the file's ZBDY chunk");
    if (st.mesh_from_file) st.notes.push_back("mesh restored from the ZBMS chunk");
    return fmt::format("exact recipe, {} sources, {:.2f} s", st.recipe.sources.size(), secs);
}

}  // namespace zunt::body
