// Loads FFmpeg's libraries with dlopen and resolves the entry points of `FfmpegApi`.
#include "ffmpeg_api.hpp"

#include "platform/dynlib/dynamic_library.hpp"

namespace zunt::music {

namespace {

// The macro pastes the headers' major version into the name: a major version of 59 would give
// "libavutil.so.59".
constexpr const char* kAvutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

// The pointers in `api` are to be called only when `ok` is true; otherwise `error` holds the
// reason.
struct Loaded {
    FfmpegApi api{};
    std::string error;
    bool ok = false;
};

Loaded load() {
    Loaded l;
    FfmpegApi& a = l.api;
    // The three library objects end with this function while the pointers they fill live on in the
    // result, so the code depends on the libraries staying loaded after those objects are gone.
    platform::DynamicLibrary util(kAvutil);
    util("av_malloc", a.malloc);
    util("av_freep", a.freep);
    util("av_frame_alloc", a.frame_alloc);
    util("av_frame_free", a.frame_free);
    util("av_frame_unref", a.frame_unref);
    util("av_strerror", a.strerror);
    util("av_log_set_level", a.log_set_level);
    util("av_rescale_q", a.rescale_q);
    platform::DynamicLibrary codec(kAvcodec);
    codec("avcodec_find_decoder", a.find_decoder);
    codec("avcodec_get_name", a.codec_name);
    codec("avcodec_alloc_context3", a.alloc_context);
    codec("avcodec_free_context", a.free_context);
    codec("avcodec_parameters_to_context", a.parameters_to_context);
    codec("avcodec_open2", a.open);
    codec("avcodec_send_packet", a.send_packet);
    codec("avcodec_receive_frame", a.receive_frame);
    codec("av_packet_alloc", a.packet_alloc);
    codec("av_packet_free", a.packet_free);
    codec("av_packet_unref", a.packet_unref);
    platform::DynamicLibrary format(kAvformat);
    format("avformat_alloc_context", a.format_alloc);
    format("avformat_open_input", a.open_input);
    format("avformat_close_input", a.close_input);
    format("av_probe_input_buffer2", a.probe);
    format("av_read_frame", a.read_frame);
    format("avio_alloc_context", a.io_alloc);
    format("avio_context_free", a.io_free);
    // The lookups above are not checked one by one. This loop must come before the first call
    // through a pointer, and it reports the first library in this order that failed.
    for (const platform::DynamicLibrary* lib : {&util, &codec, &format})
        if (!lib->ok()) {
            l.error = lib->error();
            return l;
        }
    // Damaged input makes the libraries talk on standard error; failures come back as texts.
    a.log_set_level(AV_LOG_QUIET);
    l.ok = true;
    return l;
}

}  // namespace

const FfmpegApi* ffmpeg_api(std::string* error) {
    // The language runs this initializer once, and threads arriving meanwhile wait for it. A
    // failure is kept too: later calls return the same error without trying to load again.
    static const Loaded loaded = load();
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

std::string ffmpeg_error_text(const FfmpegApi& api, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror returns a negative value when it has no description for the code, so the number
    // itself is given instead.
    if (api.strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

}  // namespace zunt::music
