// Pattern storage: rows held only up to the last one written, copies sharing their block, and the
// readers' charge for what a file's pattern data really reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_module.hpp"

namespace zunt::daw {
namespace {

using testing::ItBuilder;
using testing::XmBuilder;

// Cells a module holds in memory, a block shared between patterns counted once.
std::size_t held_cells(const TrackerModule& m) {
    std::vector<const TrackerCell*> seen;
    std::size_t cells = 0;
    for (const TrackerPattern& p : m.patterns) {
        if (p.stored_rows() == 0) continue;
        const TrackerCell* first = p[0].data();
        if (std::find(seen.begin(), seen.end(), first) != seen.end()) continue;
        seen.push_back(first);
        cells += p.stored_rows() * p.channels();
    }
    return cells;
}

bool is_blank(TrackerPattern::ConstRow row) {
    for (const TrackerCell& c : row)
        if (c.note != kTrackerNoNote || c.volume != -1 || c.instrument != 0 ||
            c.effect.kind != TrackerEffectKind::None || c.pan)
            return false;
    return true;
}

TEST(TrackerPattern, RowsAreStoredUpToTheLastWritten) {
    TrackerPattern p(1024, 4);
    const TrackerPattern& read = p;
    EXPECT_EQ(p.stored_rows(), 0u);
    EXPECT_TRUE(p.shares_cells());
    ASSERT_EQ(read[1023].size(), 4u);
    EXPECT_TRUE(is_blank(read[1023]));

    p[2][1].note = 60;
    EXPECT_EQ(p.size(), 1024u);
    EXPECT_EQ(p.stored_rows(), 3u);
    EXPECT_FALSE(p.shares_cells());
    EXPECT_TRUE(is_blank(read[0]));
    EXPECT_TRUE(is_blank(read[500]));
    EXPECT_EQ(read[2][1].note, 60);

    // A copy shares the block until written through; growing it keeps what it held.
    TrackerPattern copy = p;
    EXPECT_TRUE(p.shares_cells());
    EXPECT_EQ(&std::as_const(copy)[2][1], &read[2][1]);
    copy[9][3].note = 61;
    EXPECT_EQ(copy.stored_rows(), 10u);
    EXPECT_EQ(std::as_const(copy)[2][1].note, 60);
    EXPECT_EQ(p.stored_rows(), 3u);
    EXPECT_FALSE(p.shares_cells());

    // Cutting the channels keeps the stored rows' first cells and leaves other copies alone.
    TrackerPattern before_cut = p;
    p.keep_channels(2);
    EXPECT_EQ(p.channels(), 2u);
    EXPECT_EQ(p.stored_rows(), 3u);
    EXPECT_EQ(read[2][1].note, 60);
    EXPECT_EQ(read[700].size(), 2u);
    EXPECT_EQ(before_cut.channels(), 4u);
    EXPECT_EQ(std::as_const(before_cut)[2][1].note, 60);

    TrackerPattern never_written(64, 64);
    never_written.keep_channels(1);
    EXPECT_EQ(std::as_const(never_written)[63].size(), 1u);
    EXPECT_EQ(never_written.stored_rows(), 0u);

    // Wider than the shared empty row: every row is held from the start.
    const TrackerPattern wide(3, TrackerPattern::kWidestSharedBlank + 1);
    EXPECT_EQ(wide.stored_rows(), 3u);
    EXPECT_TRUE(is_blank(wide[2]));
}

TEST(TrackerPatternBudget, DeclaredPatternsHoldNothingUntilTheirDataWrites) {
    const auto it = parse_tracker_module(testing::it_forty_bytes_of_claims());
    ASSERT_TRUE(it.has_value()) << it.error();
    ASSERT_EQ(it->patterns.size(), 3376u);
    EXPECT_EQ(held_cells(*it), 0u);
    EXPECT_TRUE(is_blank(it->patterns[3375][63]));

    ItBuilder unusable({0}, 0, 0, 65535);  // every offset past the end
    const auto many = parse_tracker_module(unusable.f.b);
    ASSERT_TRUE(many.has_value()) << many.error();
    EXPECT_EQ(many->patterns.size(), 65535u);
    EXPECT_EQ(held_cells(*many), 0u);

    // 600 patterns of 256 rows and 128 channels without data, and one whose data would run 64 KB
    // past the end of the file.
    XmBuilder xm(128, 601, 0, {0});
    for (int p = 0; p < 600; ++p) xm.add_pattern(256, {});
    xm.add_pattern(256, {});
    xm.f.u16(xm.f.size() - 2, 65535);
    const auto empty_xm = parse_tracker_module(xm.f.b);
    ASSERT_TRUE(empty_xm.has_value()) << empty_xm.error();
    EXPECT_EQ(empty_xm->patterns.size(), 601u);
    EXPECT_EQ(empty_xm->patterns[600].size(), 256u);
    EXPECT_EQ(held_cells(*empty_xm), 0u);
}

TEST(TrackerPatternBudget, APatternHoldsTheRowsItsDataReaches) {
    ItBuilder it({0}, 0, 0, 1);
    it.add_pattern(0, 1024, {0, 0, 0x81, 1, 60, 0});  // row 2, the first channel: key 60
    const auto m = parse_tracker_module(it.f.b);
    ASSERT_TRUE(m.has_value()) << m.error();
    const TrackerPattern& p = m->patterns[0];
    EXPECT_EQ(p.size(), 1024u);
    EXPECT_EQ(p.stored_rows(), 3u);
    EXPECT_EQ(p[2][0].note, 60);
    ASSERT_EQ(p[1023].size(), 1u);
    EXPECT_TRUE(is_blank(p[1023]));

    XmBuilder xm(4, 1, 0, {0});
    xm.add_pattern(256, {0x80, 0x80, 0x80, 0x80, 0x81, 49});  // row 1, the first channel: key 60
    const auto x = parse_tracker_module(xm.f.b);
    ASSERT_TRUE(x.has_value()) << x.error();
    EXPECT_EQ(x->patterns[0].stored_rows(), 2u);
    EXPECT_EQ(x->patterns[0][1][0].note, 60);
}

// `n` pattern headers in a row, each pattern's data running over the headers after it: 5 rows an
// 8-byte header (a row end, two entries, four reserved zeros), up to 1,024 rows a pattern.
std::vector<std::uint8_t> overlapping_patterns(std::size_t n) {
    ItBuilder it({0}, 0, 0, n);
    const std::size_t base = it.f.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = base + 8 * k;
        it.f.u16(at, 0xFF00);  // packed bytes, reaching past the end of the file
        it.f.u16(at + 2, 1024);
        it.f.u32(at + 4, 0);
        it.f.u32(it.pattern_slot(k), static_cast<std::uint32_t>(at));
    }
    return it.f.b;
}

// 250 of them: about 3 KB that would hold 9.6 million cells (about 380 MB), more than 64 cells a byte.
TEST(TrackerPatternBudget, PatternsOverlappingEachOtherAreTooLarge) {
    const std::vector<std::uint8_t> bytes = overlapping_patterns(250);
    ASSERT_LT(bytes.size(), 3300u);
    const auto m = parse_tracker_module(bytes);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), "module too large");

    // A tenth of them stays within the budget, each pattern holding the rows it reaches: the first
    // one's last entries land on row 116, over the 24th header after it.
    const auto read = parse_tracker_module(overlapping_patterns(25));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->patterns[0].stored_rows(), 117u);
    EXPECT_EQ(read->patterns[24].stored_rows(), 0u);
}

}  // namespace
}  // namespace zunt::daw
