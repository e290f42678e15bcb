// The body sound-file builtins: body_export_wav and body_import_wav, which decode through the
// program's audio decoder.
#include "builtins/body/body_bodies.hpp"
#include "zunt/body/wavio.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::body_builtins {
namespace {

Result<body::DecodedSound> decode(std::span<const std::uint8_t> bytes) {
    ZUNT_TRY(audio, music::decode_audio_bytes(bytes));
    return body::DecodedSound{std::move(audio.stereo), audio.sample_rate};
}

}  // namespace

Value export_wav(body::BodyState& st, Args& args) {
    return body_store_message(st, body::body_wav_export(st, value_text_opt(args)));
}

Value import_wav(body::BodyState& st, Args& args) {
    const bool estimate = body_arg_number(args, 1, 0) != 0;
    return body_store_message(st, body::body_wav_import(st, value_text_opt(args), estimate, decode));
}

}  // namespace zunt::body_builtins
