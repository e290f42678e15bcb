#pragma once
// The first of a list of intervals (chords, key regions) that holds a beat, as the list's order
// decides, in logarithmic time when the intervals come ordered by their low ends (as the chord
// finder and the key path make them), else by a plain scan. Callers give each interval's bounds
// with their own tolerances; an interval holds x when low <= x < high.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace zunt::daw {

class FirstInterval {
  public:
    void add(double low, double high) {
        if ((!low_.empty() && !(low >= low_.back())) || high != high) sorted_ = false;
        low_.push_back(low);
        high_.push_back(high);
        reach_.push_back(reach_.empty() ? high : std::max(reach_.back(), high));
    }

    std::optional<std::size_t> find(double x) const {
        if (!sorted_) {
            for (std::size_t i = 0; i < low_.size(); ++i)
                if (holds(i, x)) return i;
            return std::nullopt;
        }
        // The intervals that start at or before x form a prefix; the first of them reaching past
        // x is where the running furthest reach first passes x.
        const auto started =
            static_cast<std::size_t>(std::upper_bound(low_.begin(), low_.end(), x) - low_.begin());
        const auto i = static_cast<std::size_t>(
            std::partition_point(reach_.begin(),
                                 reach_.begin() + static_cast<std::ptrdiff_t>(started),
                                 [&](double r) { return !(x < r); }) -
            reach_.begin());
        if (i < started && holds(i, x)) return i;
        return std::nullopt;
    }

  private:
    bool holds(std::size_t i, double x) const { return low_[i] <= x && x < high_[i]; }

    std::vector<double> low_, high_;
    std::vector<double> reach_;  // the largest high end so far
    bool sorted_ = true;         // the low ends never fall (and are numbers)
};

}  // namespace zunt::daw
