#pragma once
// Whole-name lookup in a builtin family's table: the names are grouped by their length once, so a
// call compares only with the names of its own length, byte for byte, and a name longer than the
// longest fails at once. An entry is any record with a `name` member.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zunt::daw {

template <class Entry>
class NamesByLength {
  public:
    explicit NamesByLength(std::span<const Entry> table) : table_(table) {
        for (const Entry& e : table) longest_ = std::max(longest_, e.name.size());
        by_length_.resize(longest_ + 1);
        for (std::size_t i = 0; i < table.size(); ++i)
            by_length_[table[i].name.size()].push_back(static_cast<std::uint16_t>(i));
    }
    // The entry named exactly `name`; null for every other name.
    const Entry* find(std::string_view name) const {
        if (name.size() > longest_) return nullptr;
        for (std::uint16_t i : by_length_[name.size()])
            if (table_[i].name == name) return &table_[i];
        return nullptr;
    }

  private:
    std::span<const Entry> table_;
    std::size_t longest_ = 0;
    std::vector<std::vector<std::uint16_t>> by_length_;  // positions in `table_`, per name length
};

}  // namespace zunt::daw
