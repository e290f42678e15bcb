#pragma once
// Behaviour trees written in a small text language ("selector { sequence { ?hp < 30 !flee }
// !fight }"), fed named facts and ticked to success or failure. The nodes live in one flat list
// in which every child stands before its parent, so a tree is built bottom-up by the parser and
// never changes after; descriptions nested past kBtMaxDepth levels are refused, so neither the
// parser nor the ticker can run out of stack.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::ai {

inline constexpr int kBtMaxDepth = 1000;

enum class BtKind : std::uint8_t { Selector, Sequence, Parallel, Not, Condition, Action };
enum class BtCompare : std::uint8_t { Greater, Less, GreaterEq, LessEq, Equal, NotEqual };

struct BtNode {
    BtKind kind = BtKind::Action;
    std::vector<std::uint64_t> children;  // positions in the node list; one for Not
    std::string name;                     // the fact of a condition, the name of an action
    BtCompare compare = BtCompare::Greater;
    float threshold = 0;
};

struct BtTree {
    std::vector<BtNode> nodes;                     // children before parents; the root is last
    std::string last_action;                       // the action reached last by the latest tick
    std::unordered_map<std::string, float> facts;  // a fact never set reads as 0
    std::uint64_t root = 0;
    std::uint8_t status = 0;  // 1 when the latest tick succeeded
};

// The tokens of a description: lines lose their "\r" and everything from "#", words split at
// Unicode white space, and every brace stands as a token of its own.
std::vector<std::string> bt_tokenize(std::string_view text);

// A tree from a description of exactly one node; fails for anything else.
Result<BtTree> bt_parse(std::string_view text);

// Empties the last action, evaluates the root, stores the status and returns the last action.
std::string bt_tick(BtTree& tree);

}  // namespace zunt::ai
