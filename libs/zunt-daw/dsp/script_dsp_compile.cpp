// The DSP-script compiler: lines cut into tokens (Unicode white space and letters through ICU),
// a first pass declaring the knobs, a second pass compiling the statements into postfix code.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "script_dsp.hpp"

namespace zunt::daw::dsp {

namespace {

// Parentheses, prefix signs and powers nest by recursion; past this the expression is refused.
constexpr int kMaxNesting = 64;

// Units of a frame's work beyond the table's: an assignment's store with its clamp, and the two
// operators whose library calls are slow on some operands (fmodf walks the exponents apart one by
// one, ~140 ns for 3e38 % 2e-20; powf with a subnormal or huge operand).
constexpr std::size_t kAssignCost = 2;
constexpr std::size_t kRemCost = 64;
constexpr std::size_t kPowCost = 15;

// A call looks its cost up by the enum's number, so the function table must stay in ScriptFn
// order. With the store counted, "x = a % b" comes to 2 + 1 + 1 + 64 = 68 units and "x = a ^ 2" to
// 2 + 1 + 1 + 15 = 19.
std::size_t op_cost(const ScriptInstr& in) {
    switch (in.op) {
        case ScriptOp::Rem: return kRemCost;
        case ScriptOp::Pow: return kPowCost;
        case ScriptOp::Call: return script_functions()[static_cast<std::size_t>(in.fn)].cost;
        default: return 1;
    }
}

// The floats nearest to pi and 2 pi, which primary() pushes for the names pi and tau.
constexpr float kScriptPi = 3.14159274f;
constexpr float kScriptTau = 6.28318548f;

enum class TokKind : std::uint8_t { Num, Id, Sym };

// A token borrows its text from the source, so the source must outlive it. Numbers carry no sign:
// a minus is a Sym token of its own, and whoever reads a number has to handle it.
struct Tok {
    TokKind kind;
    std::string_view text;  // the token's characters in the source
    float num = 0;
    bool is(std::string_view sym) const { return kind == TokKind::Sym && text == sym; }
};

// The code point at `i` (U+FFFD for a malformed sequence), moving `i` past it.
UChar32 next_char(std::string_view s, std::size_t& i) {
    // ICU works on 32-bit offsets; the casts fit because scriptdsp_compile refuses sources over
    // 65536 bytes first. The caller must pass an i below s.size(). Each call then moves at least
    // one byte on, so the scanning loops end on malformed text too.
    std::int32_t at = static_cast<std::int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(s.data(), at, static_cast<std::int32_t>(s.size()), c);
    i = static_cast<std::size_t>(at);
    return c < 0 ? 0xFFFD : c;
}

bool is_space(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool is_letter(UChar32 c) {
    return c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

// What may continue a name, as opposed to start one: "x2" is a single name, while "2x" is cut into
// the number 2 and the name x.
bool is_alnum(UChar32 c) {
    if (is_letter(c)) return true;
    switch (u_charType(c)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The line without its comment and the white space around it.
std::string_view clean_line(std::string_view line) {
    // The language has no strings, so the first '#' on a line starts its comment wherever it
    // stands.
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::size_t start = 0;
    while (start < line.size()) {
        // Decoded through a copy of the offset, so that start stays in front of the first
        // character that is not white space.
        std::size_t next = start;
        if (!is_space(next_char(line, next))) break;
        start = next;
    }
    line.remove_prefix(start);
    // Trailing white space: walk forward, remembering where the last non-space character ended.
    std::size_t end = 0;
    for (std::size_t i = 0; i < line.size();) {
        const UChar32 c = next_char(line, i);
        if (!is_space(c)) end = i;
    }
    // A carriage return counts as white space, so lines ending in CR LF lose it here.
    return line.substr(0, end);
}

std::optional<float> read_number(std::string_view text) {
    float value = 0;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), last, value);
    // The whole text must be consumed. The tokenizer gathers digits and dots greedily, so "1.2.3"
    // and "1e+" arrive here in one piece and are refused for what is left over.
    if (ptr != last) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        double wide = 0;
        std::from_chars(text.data(), last, wide);
        return std::abs(wide) >= 1 ? HUGE_VALF : 0.0f;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

constexpr std::string_view kTwoCharSyms[] = {"<=", ">=", "==", "!=", "&&", "||"};
constexpr std::string_view kOneCharSyms = "!%()*+,-/<=>^";

// The order of the tests decides the cut: numbers before symbols, so that ".5" is a number, and
// two-character symbols before single ones. An empty line gives an empty list, which is not an
// error.
Result<std::vector<Tok>> tokenize(std::string_view line) {
    std::vector<Tok> toks;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t next = i;
        const UChar32 c = next_char(line, next);
        if (is_space(c)) {
            i = next;
            continue;
        }
        const bool starts_number =
            is_digit(line[i]) || (line[i] == '.' && i + 1 < line.size() && is_digit(line[i + 1]));
        if (starts_number) {
            std::size_t j = i;
            while (j < line.size() && (is_digit(line[j]) || line[j] == '.')) ++j;
            // An 'e' belongs to the number when a digit or a sign follows it: "1e-5" is one token,
            // but "2exp" is the number 2 and the name exp.
            if (j + 1 < line.size() && (line[j] == 'e' || line[j] == 'E') &&
                (is_digit(line[j + 1]) || line[j + 1] == '+' || line[j + 1] == '-')) {
                j += 2;
                while (j < line.size() && is_digit(line[j])) ++j;
            }
            const std::string_view text = line.substr(i, j - i);
            const auto value = read_number(text);
            if (!value) return fail(fmt::format("bad number '{}'", text));
            toks.push_back({TokKind::Num, text, *value});
            i = j;
            continue;
        }
        if (is_letter(c)) {
            std::size_t j = next;
            while (j < line.size()) {
                std::size_t k = j;
                if (!is_alnum(next_char(line, k))) break;
                j = k;
            }
            toks.push_back({TokKind::Id, line.substr(i, j - i)});
            i = j;
            continue;
        }
        const std::string_view two = line.substr(i, 2);
        // Longest match first: otherwise "<=" would be cut into "<" and "=". A lone "&" or "|" is
        // in neither table and ends up in the error below.
        if (std::ranges::find(kTwoCharSyms, two) != std::end(kTwoCharSyms)) {
            toks.push_back({TokKind::Sym, two});
            i += 2;
            continue;
        }
        if (kOneCharSyms.find(line[i]) != std::string_view::npos) {
            toks.push_back({TokKind::Sym, line.substr(i, 1)});
            ++i;
            continue;
        }
        // The character as it was decoded: a malformed byte reads as U+FFFD.
        char utf8[4];
        std::int32_t len = 0;
        // Writes up to four bytes and no terminator, hence the explicit length in the message. It
        // does not check its input, which is fine for what next_char returns: a valid code point
        // or U+FFFD.
        U8_APPEND_UNSAFE(utf8, len, c);
        return fail(fmt::format("unexpected character '{}'",
                                std::string_view(utf8, static_cast<std::size_t>(len))));
    }
    return toks;
}

// A float as a debug form prints it: the shortest text that reads back, with ".0" on integers.
std::string float_debug(float x) {
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char buf[64];
    const float mag = std::abs(x);
    const bool sci = mag >= 1e16f || (mag != 0 && mag < 1e-4f);
    auto res = std::to_chars(buf, buf + sizeof buf, x,
                             sci ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buf, res.ptr);
    if (sci) {
        // "1.5e-05" -> "1.5e-5", "1e+16" -> "1e16".
        const auto e = text.find('e');
        std::string exp = text.substr(e + 1);
        const bool neg = exp.front() == '-';
        exp.erase(0, exp.find_first_not_of("+-"));
        exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
        return text.substr(0, e + 1) + (neg ? "-" : "") + exp;
    }
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string tok_debug(const Tok& t) {
    switch (t.kind) {
        case TokKind::Num: return fmt::format("Num({})", float_debug(t.num));
        case TokKind::Id: return fmt::format("Id(\"{}\")", t.text);
        case TokKind::Sym: return fmt::format("Sym(\"{}\")", t.text);
    }
    return {};
}

// The lines are views of the source without their newline. There is at least one, even for an
// empty source, and a line's index plus one is the number that error messages show.
std::vector<std::string_view> split_lines(std::string_view source) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const auto nl = source.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(source.substr(start));
            return lines;
        }
        lines.push_back(source.substr(start, nl - start));
        start = nl + 1;
    }
}

// One compilation's working state. A recursive-descent parser with one method per precedence level
// emits postfix code as it reads, so no syntax tree is built; the variable table and the program
// grow across lines, while the expression fields start afresh in assignment().
struct Compiler {
    ScriptProgram prog;
    // The keys are views of the source or of kBuiltinNames, valid for as long as the compilation
    // runs. The program keeps its own copies of the names.
    std::unordered_map<std::string_view, std::uint32_t> vars;
    std::size_t delays = 0;
    std::size_t line_no = 0;

    // The expression being compiled.
    std::span<const Tok> toks;
    std::size_t pos = 0;
    std::vector<ScriptInstr>* code = nullptr;
    int depth = 0;  // values on the stack when the code so far has run
    int max_depth = 0;
    // Counts the parser's recursion, not stack values: 60 parentheses around one number nest
    // deeply yet need a single stack slot.
    int nesting = 0;
    // The expression's cost starts at kAssignCost and joins the program's total once the line has
    // been accepted.
    std::size_t cost = 0;  // of the expression's code so far

    // Names, initial values and the lookup table grow together here, so an index fits all of them.
    // The caller must have checked that the name is new: emplace would keep the old entry while
    // the two vectors grew.
    std::uint32_t add_var(std::string_view name, float initial) {
        const auto index = static_cast<std::uint32_t>(prog.names.size());
        prog.names.emplace_back(name);
        prog.initial.push_back(initial);
        vars.emplace(name, index);
        return index;
    }

    std::optional<std::uint32_t> find_var(std::string_view name) const {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    }

    std::string at_line(std::string_view text) const {
        return fmt::format("line {}: {}", line_no, text);
    }

    const Tok* peek() const { return pos < toks.size() ? &toks[pos] : nullptr; }
    bool take(std::string_view sym) {
        if (pos < toks.size() && toks[pos].is(sym)) {
            ++pos;
            return true;
        }
        return false;
    }

    // All code goes through here, which keeps cost and stack depth in step with it. The change is
    // the net one: +1 for a push, -1 for a binary operator, 1 - n for a call with n arguments. The
    // peak needs no look inside an instruction, since its operands were counted when they were
    // pushed.
    void emit(ScriptInstr in, int stack_change) {
        code->push_back(in);
        cost += op_cost(in);
        depth += stack_change;
        max_depth = std::max(max_depth, depth);
    }

    using Level = Result<void> (Compiler::*)();

    // One left-associative level: operands of `next`, joined by the operators of `ops`.
    Result<void> binary_level(Level next,
                              std::span<const std::pair<std::string_view, ScriptOp>> ops) {
        // Each operator is emitted after its right operand, before the next one is read, which
        // makes the level left-associative: "a - b - c" becomes a b - c -. The chain is a loop, so
        // a long sum uses up no nesting.
        ZUNT_CHECK((this->*next)());
        while (true) {
            const Tok* t = peek();
            if (!t || t->kind != TokKind::Sym) return {};
            auto it =
                std::ranges::find(ops, t->text, &std::pair<std::string_view, ScriptOp>::first);
            if (it == ops.end()) return {};
            ++pos;
            ZUNT_CHECK((this->*next)());
            emit({it->second}, -1);
        }
    }

    // The loosest level and the entry for a whole expression, a parenthesis or an argument. Each
    // level calls the next tighter one, down to primary(): "1 + 2 * 3 < 8" comes out as 1 2 3 * +
    // 8 <.
    Result<void> expression() {
        // The outermost expression counts as one level, so 63 nested parentheses pass and the 64th
        // is refused. This also bounds the compiler's own recursion.
        if (++nesting > kMaxNesting) return fail("expression too deep");
        static constexpr std::pair<std::string_view, ScriptOp> ops[] = {{"||", ScriptOp::Or}};
        auto r = binary_level(&Compiler::and_level, ops);
        --nesting;
        return r;
    }
    Result<void> and_level() {
        // The instruction set has no jump, so the code of both operands runs in every frame. A
        // filter or oscillator to the right of "&&" or "||" is not skipped, and its cost counts in
        // full.
        static constexpr std::pair<std::string_view, ScriptOp> ops[] = {{"&&", ScriptOp::And}};
        return binary_level(&Compiler::compare_level, ops);
    }
    Result<void> compare_level() {
        // Comparisons share one left-associative level, so "a < b < c" compares the outcome of a <
        // b with c.
        static constexpr std::pair<std::string_view, ScriptOp> ops[] = {
            {"<", ScriptOp::Lt},  {">", ScriptOp::Gt},  {"<=", ScriptOp::Le},
            {">=", ScriptOp::Ge}, {"==", ScriptOp::Eq}, {"!=", ScriptOp::Ne}};
        return binary_level(&Compiler::sum_level, ops);
    }
    Result<void> sum_level() {
        static constexpr std::pair<std::string_view, ScriptOp> ops[] = {{"+", ScriptOp::Add},
                                                                        {"-", ScriptOp::Sub}};
        return binary_level(&Compiler::product_level, ops);
    }
    Result<void> product_level() {
        static constexpr std::pair<std::string_view, ScriptOp> ops[] = {
            {"*", ScriptOp::Mul}, {"/", ScriptOp::Div}, {"%", ScriptOp::Rem}};
        return binary_level(&Compiler::prefix_level, ops);
    }

    // Prefix "-" and "!" over a whole power: -a^b is -(a^b).
    Result<void> prefix_level() {
        // Takes one operator per call; a run such as "--x" is handled by the recursion below, each
        // step counting as a nesting level. A negative literal is therefore a push and a negation,
        // two units.
        const bool neg = take("-");
        const bool inv = !neg && take("!");
        if (!neg && !inv) return power_level();
        if (++nesting > kMaxNesting) return fail("expression too deep");
        ZUNT_CHECK(prefix_level());
        --nesting;
        emit({neg ? ScriptOp::Neg : ScriptOp::Not}, 0);
        return {};
    }

    // "^" to the right, its right operand with an optional prefix: 2^-1, 2^3^2 = 2^(3^2).
    Result<void> power_level() {
        ZUNT_CHECK(primary());
        if (!take("^")) return {};
        if (++nesting > kMaxNesting) return fail("expression too deep");
        // Going back to prefix_level admits a sign in the exponent, and since that leads to
        // power_level again, powers group to the right: "2^3^2" emits 2 3 2 ^ ^, that is 2^9 =
        // 512.
        ZUNT_CHECK(prefix_level());
        --nesting;
        emit({ScriptOp::Pow}, -1);
        return {};
    }

    Result<void> primary() {
        const Tok* t = peek();
        if (!t) return fail("unexpected None");
        if (t->kind == TokKind::Num) {
            ++pos;
            emit({ScriptOp::Push, ScriptFn::Sin, 0, t->num}, 1);
            return {};
        }
        if (t->is("(")) {
            ++pos;
            ZUNT_CHECK(expression());
            if (!take(")")) return fail("missing )");
            return {};
        }
        if (t->kind == TokKind::Id) {
            ++pos;
            // A name directly before "(" is a function, whatever variables exist, so a script may
            // keep its filtered signal in a variable called lp and still call lp().
            if (take("(")) return call(t->text);
            if (t->text == "pi" || t->text == "tau") {
                emit({ScriptOp::Push, ScriptFn::Sin, 0, t->text == "pi" ? kScriptPi : kScriptTau},
                     1);
                return {};
            }
            const auto index = find_var(t->text);
            if (!index) return fail(fmt::format("unknown name '{}' (assign it first)", t->text));
            emit({ScriptOp::Load, ScriptFn::Sin, *index}, 1);
            return {};
        }
        // Numbers and names have returned above, so a symbol in the wrong place is what gets here:
        // "out = * 2" complains about Sym("*").
        return fail(fmt::format("unexpected Some({})", tok_debug(*t)));
    }

    // After "(": the arguments, then the function.
    Result<void> call(std::string_view name) {
        std::size_t given = 0;
        if (!take(")")) {
            while (true) {
                ZUNT_CHECK(expression());
                ++given;
                if (take(",")) continue;
                if (take(")")) break;
                return fail(fmt::format("expected , or ) in {}(...)", name));
            }
        }
        const auto table = script_functions();
        auto it = std::ranges::find(table, name, &ScriptFunction::name);
        // The function is looked up after its arguments have been compiled, so an error inside
        // them is reported before an unknown name or a wrong argument count.
        if (it == table.end()) return fail(fmt::format("unknown function '{}'", name));
        if (given != it->args)
            return fail(fmt::format("{}() takes {} argument(s), not {}", name, it->args, given));
        if (prog.call_sites >= kScriptMaxCallSites) return fail("too many calls");
        // The position in the table is the function's number, which again relies on the table
        // following the enum.
        const auto fn = static_cast<ScriptFn>(it - table.begin());
        if (fn == ScriptFn::Delay) {
            if (++delays > kScriptMaxDelays) return fail("too many delay calls");
            // Must come before the increment below, so that the recorded site is the one the
            // instruction carries.
            prog.delay_sites.push_back(prog.call_sites);
        }
        // Every call in the text gets a state slot of its own. Arguments are compiled first and so
        // take the lower numbers: in "lp(saw(freq), cutoff)" saw is site 0 and lp site 1.
        emit({ScriptOp::Call, fn, prog.call_sites++}, 1 - static_cast<int>(given));
        return {};
    }

    // The first pass's work on a `param` line.
    Result<void> declare_knob(std::span<const Tok> t) {
        if (t.size() < 2 || t[1].kind != TokKind::Id) return fail(at_line("param needs a name"));
        const std::string_view name = t[1].text;
        std::vector<float> numbers;
        for (std::size_t i = 2; i < t.size(); ++i) {
            const bool neg = t[i].is("-");
            if (neg) ++i;
            if (i >= t.size() || t[i].kind != TokKind::Num)
                return fail(at_line(
                    fmt::format("param {} wants numbers: param name default [lo hi]", name)));
            // Each turn of the loop either adds a number or fails, so numbers[0] exists once the
            // size check below has passed.
            numbers.push_back(neg ? -t[i].num : t[i].num);
        }
        if (t.size() < 3) return fail(at_line(fmt::format("param {} needs a default value", name)));
        float lo = 0, hi = 1;
        // Both bounds are needed to replace the range. With a default alone it stays 0..1, so
        // "param x 440" starts at 1 after the clamp below.
        if (numbers.size() >= 3) {
            lo = numbers[1];
            hi = numbers[2];
            if (!(lo < hi))
                return fail(at_line(fmt::format("param {}: the range must go up", name)));
        }
        if (find_var(name)) return fail(at_line(fmt::format("'{}' is already a name", name)));
        const float def = std::clamp(numbers[0], lo, hi);
        // This runs in the first pass, before a state or assignment can add a variable. That keeps
        // knob i at index kScriptBuiltins + i, and lets a statement use a knob declared further
        // down.
        add_var(name, def);
        prog.knobs.push_back({std::string(name), def, lo, hi});
        return {};
    }

    // Part of the second pass, so a state is known from its own line onwards, unlike a knob. A
    // negative start value takes five tokens, "state fb = -0.5", because the minus stands alone.
    Result<void> declare_state(std::span<const Tok> t) {
        if (t.size() < 2 || t[1].kind != TokKind::Id) return fail(at_line("state needs a name"));
        const std::string_view name = t[1].text;
        std::optional<float> value;
        if (t.size() == 4 && t[2].is("=") && t[3].kind == TokKind::Num) value = t[3].num;
        if (t.size() >= 5 && t[2].is("=") && t[3].is("-") && t[4].kind == TokKind::Num)
            value = -t[4].num;
        if (!value) return fail(at_line(fmt::format("state {} = <number>", name)));
        if (find_var(name)) return fail(at_line(fmt::format("'{}' is already a name", name)));
        add_var(name, *value);
        return {};
    }

    Result<void> assignment(std::span<const Tok> t) {
        ScriptAssign assign;
        // Skips the target and the "=", which statement() has already checked.
        toks = t.subspan(2);
        pos = 0;
        // Points into the local assign, so emit() may be used until the move at the end of this
        // method and not after it.
        code = &assign.code;
        depth = max_depth = nesting = 0;
        cost = kAssignCost;
        // The expression is compiled before its target is declared. "x = x + 1" with a new x
        // therefore fails with an unknown name; a "state x = 0" line has to come first.
        if (auto r = expression(); !r) return fail(at_line(r.error()));
        if (pos < toks.size()) return fail(at_line("unexpected text after the expression"));
        // The runner's stack has a fixed size, so the peak is checked here. It is a separate limit
        // from nesting: "a + (a + (a + ...))" holds one value per level and fails at the 49th
        // operand, when nesting still has room.
        if (max_depth > static_cast<int>(kScriptStackSize))
            return fail(at_line("expression too deep"));
        const std::string_view target = t[0].text;
        const auto found = find_var(target);
        const std::uint32_t index = found ? *found : add_var(target, 0.0f);
        // The indices sort the variables: 0 to 7 are inputs, 8 to 10 the outputs, then come the
        // knobs, then the script's own. A target that was just added lies past the knobs and
        // passes both tests.
        if (index < kScriptOut)
            return fail(at_line(fmt::format("'{}' is an input: it cannot be assigned", target)));
        if (index >= kScriptBuiltins && index < kScriptBuiltins + prog.knobs.size())
            return fail(at_line(fmt::format("'{}' is a knob: it cannot be assigned", target)));
        // Checked once a line is whole, so the message names the line that passes the limit;
        // compiling the line itself is bounded by the source's length.
        if (prog.cost + cost > kScriptMaxCost)
            return fail(at_line(fmt::format(
                "too costly: {} units of work a frame by this line, more than the limit of {}",
                prog.cost + cost, kScriptMaxCost)));
        prog.cost += cost;
        prog.writes_out |= index == kScriptOut;
        prog.writes_out_l |= index == kScriptOutL;
        prog.writes_out_r |= index == kScriptOutR;
        assign.target = index;
        prog.assigns.push_back(std::move(assign));
        return {};
    }

    // Expects at least one token; the caller skips empty lines. The size test before assignment()
    // is what makes its subspan(2) valid.
    Result<void> statement(std::span<const Tok> t) {
        constexpr std::string_view kExpected =
            "expected  name = expression,  param ...  or  state ...";
        if (t[0].kind != TokKind::Id) return fail(at_line(kExpected));
        // Already dealt with by declare_knob in the first pass.
        if (t[0].text == "param") return {};
        if (t[0].text == "state") return declare_state(t);
        if (t.size() < 2 || !t[1].is("=")) return fail(at_line(kExpected));
        return assignment(t);
    }
};

// Must be in the order of the kScript index constants, because a name's place here becomes its
// variable index. kBuiltinInitial below runs in parallel: entry 2 is freq at 440 Hz, entry 3 its
// note, 69.
constexpr std::string_view kBuiltinNames[kScriptBuiltins] = {
    "l", "r", "freq", "note", "vel", "gate", "t", "sr", "out", "out_l", "out_r"};
constexpr float kBuiltinInitial[kScriptBuiltins] = {0, 0, 440, 69, 1, 0, 0, 44100, 0, 0, 0};

}  // namespace

// The division needs lo < hi, which declare_knob enforces. For "param cutoff 1200 100 8000" the
// result is 1100 / 7900, about 0.139.
float script_knob_default(const ScriptKnob& knob) {
    const float v = (knob.def - knob.lo) / (knob.hi - knob.lo);
    return v < 0 ? 0.0f : v > 1 ? 1.0f : v;
}

Result<ScriptProgram> scriptdsp_compile(std::string_view source, ScriptMode mode) {
    if (source.size() > kScriptMaxSourceBytes) return fail("source too long");
    Compiler c;
    for (std::uint32_t i = 0; i < kScriptBuiltins; ++i)
        c.add_var(kBuiltinNames[i], kBuiltinInitial[i]);

    const auto lines = split_lines(source);
    std::vector<std::vector<Tok>> tokens(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Messages take their line from here, so it has to be set before anything that can fail,
        // in both passes.
        c.line_no = n + 1;
        auto toks = tokenize(clean_line(lines[n]));
        if (!toks) return fail(c.at_line(toks.error()));
        tokens[n] = std::move(*toks);
        if (!tokens[n].empty() && tokens[n][0].kind == TokKind::Id && tokens[n][0].text == "param")
            ZUNT_CHECK(c.declare_knob(tokens[n]));
    }
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (tokens[n].empty()) continue;
        c.line_no = n + 1;
        ZUNT_CHECK(c.statement(tokens[n]));
    }
    ScriptProgram& p = c.prog;
    // Effects are exempt: one that writes no output compiles, and the three flags tell the host
    // which outputs a script assigns.
    if (mode == ScriptMode::Instrument && !p.writes_out && !p.writes_out_l && !p.writes_out_r)
        return fail("an instrument must write out (or out_l / out_r)");
    return std::move(c.prog);
}

}  // namespace zunt::daw::dsp
