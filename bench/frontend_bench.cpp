// Front-end speed: tokenize and parse_program over a generated script of about 1 MB, once all in
// ASCII and once mixing English, Chinese, Thai and Arabic keywords, names and strings.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lexer/lexer.hpp"
#include "parser/parser.hpp"

namespace zunt {
namespace {

// The words one function of the script is written with.
struct Words {
    const char* fn;
    const char* bind;
    const char* if_;
    const char* else_;
    const char* for_;
    const char* in;
    const char* while_;
    const char* ret;
    const char* truth;
    const char* name;  // a stem for identifiers
    const char* text;  // the body of a string literal
};

constexpr Words kEnglish = {"fn",    "bind",   "if",   "else",  "for",         "in",
                            "while", "return", "true", "value", "hello, world"};
constexpr Words kChinese = {"函", "令", "如", "否则", "历",        "于",
                            "当", "归", "真", "变量", "你好，世界"};
constexpr Words kThai = {"ฟังก์ชัน", "ผูก", "ถ้า",  "มิฉะนั้น", "สำหรับ",     "ใน",
                         "ขณะที่",  "คืน", "จริง", "ตัวแปร", "สวัสดีชาวโลก"};
constexpr Words kArabic = {"دالة",  "ربط", "إذا",  "وإلا",  "لأجل",         "في",
                           "بينما", "أعد", "صحيح", "متغير", "مرحبا بالعالم"};

// One function of about 600 bytes, its names numbered by `i`.
void append_function(std::string& out, const Words& w, int i) {
    std::string n = std::string(w.name) + "_" + std::to_string(i);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%02d", i % 997, i % 100);
    out += "# ";
    out += n;
    out += ": a generated function with a comment line\n";
    out += std::string(w.fn) + " " + n + "(a, b: num, c) {\n";
    out += "    " + std::string(w.bind) + " x = (a + b * " + buf + ") - f(a, [1, 2, 3], c.len())\n";
    out += "    " + std::string(w.bind) + " s = \"" + w.text + " \\n\\t" + n + "\"\n";
    out += "    " + std::string(w.if_) + " x > 10 && b != 0 || !c { print(s, x % 7) } " + w.else_ +
           " " + w.if_ + " x <= 3 { log(x) } " + w.else_ + " { " + w.bind + " y = -x }\n";
    out += "    " + std::string(w.for_) + " i " + w.in + " 0..n { " + w.bind +
           " total = total + i * (i - 1) / 2 }\n";
    out += "    " + std::string(w.while_) + " " + w.truth + " { " + w.bind +
           " m = match x { 0 => a, ok(v) => v, _ => |q| q + 1 } }\n";
    out += "    // trailing comment: " + n + "\n";
    out += "    " + std::string(w.ret) + " items[i][0].field + mod_a::name_b(x, y)\n";
    out += "}\n\n";
}

std::string make_script(bool mixed, std::size_t bytes) {
    const Words* langs[] = {&kEnglish, &kChinese, &kThai, &kArabic};
    std::string out;
    out.reserve(bytes + 1024);
    for (int i = 0; out.size() < bytes; ++i)
        append_function(out, mixed ? *langs[i % 4] : kEnglish, i);
    // A script that no longer parses would measure an early failure, not the parser.
    if (auto items = parse_program(out); !items) {
        std::fprintf(stderr, "generated script does not parse: %s\n", items.error().c_str());
        std::abort();
    }
    return out;
}

const std::string& script(bool mixed) {
    static const std::string ascii = make_script(false, 1 << 20);
    static const std::string multi = make_script(true, 1 << 20);
    return mixed ? multi : ascii;
}

void BM_Tokenize(benchmark::State& state) {
    const std::string& src = script(state.range(0) != 0);
    for (auto _ : state) {
        std::vector<Token> toks = tokenize(src);
        benchmark::DoNotOptimize(toks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
    state.SetLabel(state.range(0) ? "mixed" : "ascii");
}
BENCHMARK(BM_Tokenize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParseProgram(benchmark::State& state) {
    const std::string& src = script(state.range(0) != 0);
    for (auto _ : state) {
        auto items = parse_program(src);
        benchmark::DoNotOptimize(items->data());
        // Freeing the tree is the caller's business, not the parse's.
        state.PauseTiming();
        items->clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
    state.SetLabel(state.range(0) ? "mixed" : "ascii");
}
BENCHMARK(BM_ParseProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zunt

BENCHMARK_MAIN();
