// The behaviour-tree language: a tokenizer, a recursive-descent parser that appends each node when
// it is complete (so children come first and the root last), and the ticker.
#include "zunt/ai/behavior_tree.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "white_space.hpp"

namespace zunt::ai {

namespace {

// Cuts a word at its braces and appends the pieces to `out`, each brace as a token of its own. The
// loop goes one step past the last character to flush a trailing piece, and zero-length runs are
// skipped, so "a{}b" gives "a", "{", "}", "b" and no token is ever empty.
void split_braces(std::string_view word, std::vector<std::string>& out) {
    std::size_t start = 0;
    for (std::size_t k = 0; k <= word.size(); ++k) {
        if (k < word.size() && word[k] != '{' && word[k] != '}') continue;
        if (k > start) out.emplace_back(word.substr(start, k - start));
        if (k < word.size()) out.emplace_back(1, word[k]);
        start = k + 1;
    }
}

// The whole token must match: a spelling outside this list, such as "=<", gives nothing, and the
// parser then refuses the condition.
std::optional<BtCompare> compare_from(std::string_view t) {
    if (t == ">") return BtCompare::Greater;
    if (t == "<") return BtCompare::Less;
    if (t == ">=") return BtCompare::GreaterEq;
    if (t == "<=") return BtCompare::LessEq;
    if (t == "==" || t == "=") return BtCompare::Equal;
    if (t == "!=" || t == "<>") return BtCompare::NotEqual;
    return std::nullopt;
}

// An unsigned decimal past the range of doubles: +inf when its leading digit stands at or above the
// units (it is too large), 0 when below (too small).
float beyond_double(std::string_view t) {
    std::int64_t lead = 0;  // the power of ten of the leading nonzero digit, before the exponent
    bool point = false, digit = false;
    std::size_t k = 0;
    for (; k < t.size() && t[k] != 'e' && t[k] != 'E'; ++k) {
        if (t[k] == '.') {
            point = true;
        } else if (digit) {
            // Each further digit before the point raises the power: "1234.5e306" reaches 3 here
            // and 309 with its exponent, so it reads as infinity.
            if (!point) ++lead;
        } else if (t[k] != '0' || point) {
            digit = t[k] != '0';
            // Each digit after the point lowers the power, up to and including the first nonzero
            // one: "0.001e-330" reaches -3, then -333, so it reads as zero.
            if (point) --lead;
        }
    }
    if (!digit) return 0.0f;
    std::int64_t exponent = 0;
    bool negative = false;
    if (std::size_t e = k + 1; e < t.size()) {
        if (t[e] == '+' || t[e] == '-') negative = t[e++] == '-';
        // The cap keeps an exponent of any length from overflowing the integer.
        for (; e < t.size(); ++e)
            exponent = std::min<std::int64_t>(exponent * 10 + (t[e] - '0'), 1'000'000'000);
    }
    lead += negative ? -exponent : exponent;
    return lead >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
}

// A decimal number with an optional sign, or inf, infinity or nan in any case, as f32.
std::optional<float> threshold_from(std::string_view t) {
    // from_chars takes no plus sign, so one sign is removed here and applied to the result. A
    // second sign is left in place, so "--1" goes to from_chars whole and is refused.
    if (!t.empty() && (t[0] == '+' || t[0] == '-') && t.size() > 1 && t[1] != '+' && t[1] != '-') {
        std::optional<float> v = threshold_from(t.substr(1));
        if (v && t[0] == '-') *v = -*v;
        return v;
    }
    if (t.find('(') != std::string_view::npos) return std::nullopt;  // no "nan(...)" payloads
    float v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // Out-of-range decimals round to zero or infinity as an f32 reading would.
    if (ec == std::errc::result_out_of_range) {
        double d = 0;
        const auto wide = std::from_chars(t.data(), t.data() + t.size(), d);
        // 1e60 is past a float but not a double, so the wider reading settles it. Only text that
        // is out of range for both goes to beyond_double, by now without its sign.
        v = wide.ec == std::errc::result_out_of_range ? beyond_double(t) : static_cast<float>(d);
        ec = {};
    }
    // The number must use up the whole token: "0x10" stops after its "0" and is refused.
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// Holds the read position and the finished nodes of one parse. `tokens` is a reference, so the
// vector must outlive the parser. After a failure `nodes` may hold finished parts of a broken
// tree, which bt_parse throws away.
struct Parser {
    const std::vector<std::string>& tokens;
    std::size_t pos = 0;
    std::vector<BtNode> nodes;

    // Parses one node at nesting level `depth` and returns its position.
    std::optional<std::uint64_t> node(int depth) {
        // The root is level 1, and each "not" or pair of braces adds one. This bounds the
        // recursion here and, since ticking follows the same nesting, in tick_node too.
        if (depth > kBtMaxDepth || pos >= tokens.size()) return std::nullopt;
        const std::string& t = tokens[pos++];
        BtNode n;
        if (t == "selector" || t == "sequence" || t == "parallel") {
            n.kind = t == "selector" ? BtKind::Selector : t == "sequence" ? BtKind::Sequence : BtKind::Parallel;
            if (pos >= tokens.size() || tokens[pos] != "{") return std::nullopt;
            ++pos;
            for (;;) {
                if (pos >= tokens.size()) return std::nullopt;
                if (tokens[pos] == "}") break;
                std::optional<std::uint64_t> child = node(depth + 1);
                if (!child) return std::nullopt;
                n.children.push_back(*child);
            }
            ++pos;
        } else if (t == "not") {
            n.kind = BtKind::Not;
            std::optional<std::uint64_t> child = node(depth + 1);
            if (!child) return std::nullopt;
            n.children.push_back(*child);
        } else if (t[0] == '!') {
            // Tokens are never empty, so reading t[0] is valid. A bare "!" is accepted as an
            // action with an empty name.
            n.kind = BtKind::Action;
            n.name = t.substr(1);
        } else if (t[0] == '?') {
            n.kind = BtKind::Condition;
            n.name = t.substr(1);
            // A condition takes two more tokens, the comparison and the threshold. `pos` never
            // passes the token count, so the subtraction cannot wrap.
            if (tokens.size() - pos < 2) return std::nullopt;
            std::optional<BtCompare> c = compare_from(tokens[pos]);
            std::optional<float> v = threshold_from(tokens[pos + 1]);
            if (!c || !v) return std::nullopt;
            n.compare = *c;
            n.threshold = *v;
            pos += 2;
        } else {
            return std::nullopt;
        }
        // The node is pushed only after its children, so every child position is smaller than its
        // parent's.
        nodes.push_back(std::move(n));
        return nodes.size() - 1;
    }
};

bool holds(BtCompare c, float v, float t) {
    constexpr float kEpsilon = 0x1p-23f;
    switch (c) {
        case BtCompare::Greater: return v > t;
        case BtCompare::Less: return v < t;
        case BtCompare::GreaterEq: return v >= t;
        case BtCompare::LessEq: return v <= t;
        // The tolerance is absolute, whatever the size of the values. A NaN difference fails both
        // this test and the next, so neither Equal nor NotEqual holds for NaN.
        case BtCompare::Equal: return std::fabs(v - t) < kEpsilon;
        case BtCompare::NotEqual: return std::fabs(v - t) >= kEpsilon;
    }
    return false;
}

bool tick_node(BtTree& tree, std::uint64_t at) {
    const BtNode& n = tree.nodes[at];
    switch (n.kind) {
        case BtKind::Selector:
            for (std::uint64_t c : n.children)
                if (tick_node(tree, c)) return true;
            return false;
        case BtKind::Sequence:
            for (std::uint64_t c : n.children)
                if (!tick_node(tree, c)) return false;
            return true;
        case BtKind::Parallel: {
            bool all = true;
            // The child is ticked on the left of &&, so later children still run after one has
            // failed; the other order would skip them.
            for (std::uint64_t c : n.children) all = tick_node(tree, c) && all;
            return all;
        }
        // The parser gives a Not exactly one child, so index 0 exists.
        case BtKind::Not: return !tick_node(tree, n.children[0]);
        case BtKind::Condition: {
            auto fact = tree.facts.find(n.name);
            // A fact that was not set counts as 0, so "?alert == 0" holds on a fresh tree.
            return holds(n.compare, fact == tree.facts.end() ? 0.0f : fact->second, n.threshold);
        }
        // Each action reached overwrites the one before, so the last in tick order is reported,
        // even if its branch fails later.
        case BtKind::Action: tree.last_action = n.name; return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> bt_tokenize(std::string_view text) {
    std::vector<std::string> tokens;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line = line.substr(0, line.find('#'));
        // The comment is cut off first, so a carriage return is removed here only when it ends
        // what remains of the line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t start = 0, k = 0;
        while (k < line.size()) {
            // white_space_at gives the length in bytes of a space at k, or 0 if there is none, so
            // spaces of several bytes are stepped over whole.
            if (std::size_t n = white_space_at(line, k)) {
                if (k > start) split_braces(line.substr(start, k - start), tokens);
                k += n;
                start = k;
            } else {
                ++k;
            }
        }
        if (k > start) split_braces(line.substr(start, k - start), tokens);
    }
    return tokens;
}

Result<BtTree> bt_parse(std::string_view text) {
    const std::vector<std::string> tokens = bt_tokenize(text);
    Parser p{tokens, 0, {}};
    std::optional<std::uint64_t> root = p.node(1);
    // A complete root followed by more tokens is refused, as in "!a !b".
    if (!root || p.pos != tokens.size()) return fail("not a valid behaviour tree");
    BtTree tree;
    tree.nodes = std::move(p.nodes);
    tree.root = *root;
    return tree;
}

std::string bt_tick(BtTree& tree) {
    tree.last_action.clear();
    tree.status = tick_node(tree, tree.root) ? 1 : 0;
    return tree.last_action;
}

}  // namespace zunt::ai
