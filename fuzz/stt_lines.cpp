// Fuzz target: a recogniser's output through the speech-to-text line protocol (each line applied
// to one job, as the job thread does), the model list's reader, and the job's words and segments
// through subtitle grouping and the alignment with the same bytes as the known text.
#include <string_view>

#include "builtins/speech/stt_align.hpp"
#include "builtins/speech/stt_job.hpp"
#include "builtins/speech/stt_setup.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::stt;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SttJob job;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (auto update = read_stt_line(text.substr(pos, end - pos)))
            apply_stt_update(job, std::move(*update));
        pos = end + 1;
    }
    (void)read_models_output(text);
    (void)stt_srt(job.words, job.segments, 42);
    (void)stt_srt(job.words, job.segments, 0);
    if (size <= 4096) (void)stt_align(job.words, job.segments, text);
    return 0;
}
