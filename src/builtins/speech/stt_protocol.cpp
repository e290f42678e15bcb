// The recogniser's line protocol: one JSON object per line, whose string member "type" says what
// it reports. Lines are read into updates outside the job's lock and applied under it, so the
// lock is held for a copy, never for parsing.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "zunt/common/json_parse.hpp"

#include "builtins/speech/stt_job.hpp"

namespace zunt::stt {

namespace {

using nlohmann::json;

double number_or(const json& obj, const char* key, double def) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_number() ? it->get<double>() : def;
}

std::string text_or(const json& obj, const char* key, const char* def) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : def;
}

double element_number(const json& arr, std::size_t i) {
    return i < arr.size() && arr[i].is_number() ? arr[i].get<double>() : 0.0;
}

// One element of a segment's "words": [start, end, text, probability], each looked up only
// where the array is that long; an element that is no array is a word of zeros.
SttWord read_word(const json& w) {
    SttWord word;
    if (!w.is_array()) return word;
    word.start = element_number(w, 0);
    word.end = element_number(w, 1);
    if (w.size() > 2 && w[2].is_string()) word.text = w[2].get<std::string>();
    word.probability = element_number(w, 3);
    return word;
}

}  // namespace

std::optional<SttUpdate> read_stt_line(std::string_view line) {
    const json obj = json_parse(line);
    if (obj.is_discarded() || !obj.is_object()) return std::nullopt;
    auto type_it = obj.find("type");
    if (type_it == obj.end() || !type_it->is_string()) return std::nullopt;
    const std::string& type = type_it->get_ref<const std::string&>();
    SttUpdate u;
    using K = SttUpdate::Kind;
    if (type == "info") {
        u.kind = K::Info;
        u.text = text_or(obj, "message", "");
    } else if (type == "progress") {
        u.kind = K::Progress;
        const double done = number_or(obj, "done", 0), total = number_or(obj, "total", 0);
        u.progress = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
    } else if (type == "segment") {
        u.kind = K::Segment;
        u.segment = {number_or(obj, "start", 0), number_or(obj, "end", 0),
                     text_or(obj, "text", "")};
        if (auto w = obj.find("words"); w != obj.end() && w->is_array()) {
            u.words.reserve(w->size());
            for (const json& element : *w) u.words.push_back(read_word(element));
        }
    } else if (type == "done") {
        u.kind = K::Done;
        u.text = text_or(obj, "language", "");
    } else if (type == "error") {
        u.kind = K::Error;
        u.text = text_or(obj, "message", "failed");
    } else {
        return std::nullopt;
    }
    return u;
}

void apply_stt_update(SttJob& job, SttUpdate&& u) {
    using K = SttUpdate::Kind;
    switch (u.kind) {
        case K::Info: job.info = std::move(u.text); break;
        case K::Progress: job.progress = u.progress; break;
        case K::Segment:
            job.segments.push_back(std::move(u.segment));
            for (SttWord& w : u.words) job.words.push_back(std::move(w));
            break;
        case K::Done:
            job.language = std::move(u.text);
            job.progress = 1.0;
            break;
        case K::Error: job.error = std::move(u.text); break;
    }
}

}  // namespace zunt::stt
