// Pattern storage: only the cells that hold something kept, each costing the same wherever it
// lies, and the readers' charge for the cells a file's pattern data really fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_module.hpp"
#include "zunt/daw/testing/alloc_count_for_tests.hpp"

namespace zunt::daw {
namespace {

using testing::it_written_at;
using testing::ItBuilder;
using testing::S3mBuilder;
using testing::XmBuilder;

// Cells a module keeps, and the bytes its patterns take for them.
std::size_t held_cells(const TrackerModule& m) {
    std::size_t cells = 0;
    for (const TrackerPattern& p : m.patterns) cells += p.kept().size();
    return cells;
}
std::size_t held_bytes(const TrackerModule& m) {
    std::size_t bytes = 0;
    for (const TrackerPattern& p : m.patterns) bytes += p.held_bytes();
    return bytes;
}

bool is_blank(TrackerPattern::ConstRow row) {
    for (const TrackerCell& c : row)
        if (!c.blank()) return false;
    return true;
}

TEST(TrackerPattern, KeepsOnlyTheCellsThatHoldSomething) {
    TrackerPattern p(1024, 4);
    EXPECT_TRUE(p.kept().empty());
    ASSERT_EQ(p[1023].size(), 4u);
    EXPECT_TRUE(is_blank(p[1023]));

    TrackerCell note;
    note.note = 60;
    p.put(1023, 3, note);
    p.put(2, 1, note);
    p.write(2, 0).volume = 10;
    p.put(500, 2, TrackerCell{});  // empty: nothing kept
    EXPECT_EQ(p.size(), 1024u);
    ASSERT_EQ(p.kept().size(), 3u);
    // Ordered by row then channel, whatever order they came in.
    EXPECT_EQ(p.kept()[0].row(), 2u);
    EXPECT_EQ(p.kept()[0].channel(), 0u);
    EXPECT_EQ(p.kept()[2].row(), 1023u);
    EXPECT_EQ(p[2][1].note, 60);
    EXPECT_EQ(p[2][0].volume, 10);
    EXPECT_EQ(p[1023][3].note, 60);
    EXPECT_TRUE(p[2][3].blank());
    EXPECT_TRUE(is_blank(p[500]));
    EXPECT_EQ(p[2].kept().size(), 2u);

    // Putting a cell over a kept one changes the cell, not its place.
    TrackerCell louder = note;
    louder.volume = 50;
    p.put(2, 1, louder);
    ASSERT_EQ(p.kept().size(), 3u);
    EXPECT_EQ(p.kept()[1].row(), 2u);
    EXPECT_EQ(p.kept()[1].channel(), 1u);
    EXPECT_EQ(p[2][1].volume, 50);
    EXPECT_EQ(p.kept()[2].row(), 1023u);

    // A row side by side, empty cells included.
    std::vector<TrackerCell> row(4);
    row[3].note = 7;
    p[2].copy_to(row);
    EXPECT_EQ(row[0].volume, 10);
    EXPECT_EQ(row[1].note, 60);
    EXPECT_TRUE(row[3].blank());

    // Putting an empty cell over a kept one forgets it.
    p.put(2, 0, TrackerCell{});
    EXPECT_EQ(p.kept().size(), 2u);
    EXPECT_TRUE(p[2][0].blank());

    // A copy takes exactly the room of its cells.
    const TrackerPattern copy = p;
    EXPECT_EQ(copy.held_bytes(), 2 * TrackerPattern::kCellBytes);

    // Cutting the channels drops the cells past them.
    p.keep_channels(2);
    EXPECT_EQ(p.channels(), 2u);
    EXPECT_EQ(p[700].size(), 2u);
    ASSERT_EQ(p.kept().size(), 1u);
    EXPECT_EQ(p[2][1].note, 60);
    EXPECT_EQ(p.held_bytes(), TrackerPattern::kCellBytes);
    EXPECT_EQ(copy[1023][3].note, 60);

    // Wider than any reader makes.
    TrackerPattern wide(3, 256);
    wide.write(2, 255).instrument = 4;
    EXPECT_EQ(std::as_const(wide)[2][255].instrument, 4);
    EXPECT_TRUE(wide[2][254].blank());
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

TEST(TrackerPatternBudget, APatternKeepsTheCellsItsDataFills) {
    ItBuilder it({0}, 0, 0, 1);
    // Row 2, the first channel: key 60; row 3, the second: an entry that sets nothing.
    it.add_pattern(0, 1024, {0, 0, 0x81, 1, 60, 0, 0x82, 0, 0});
    const auto m = parse_tracker_module(it.f.b);
    ASSERT_TRUE(m.has_value()) << m.error();
    const TrackerPattern& p = m->patterns[0];
    EXPECT_EQ(p.size(), 1024u);
    EXPECT_EQ(p.kept().size(), 1u);
    EXPECT_EQ(p.held_bytes(), TrackerPattern::kCellBytes);
    EXPECT_EQ(p[2][0].note, 60);
    ASSERT_EQ(p[1023].size(), 2u);
    EXPECT_TRUE(is_blank(p[1023]));

    XmBuilder xm(4, 1, 0, {0});
    xm.add_pattern(256, {0x80, 0x80, 0x80, 0x80, 0x81, 49});  // row 1, the first channel: key 60
    const auto x = parse_tracker_module(xm.f.b);
    ASSERT_TRUE(x.has_value()) << x.error();
    EXPECT_EQ(held_cells(*x), 1u);
    EXPECT_EQ(x->patterns[0][1][0].note, 60);
}

// Two shapes of file of under 300 KB that took 650 to 700 MB when patterns held every row up to
// the last written and grew their blocks by doubling: each pattern keeps just its written cells,
// in exactly their room.
TEST(TrackerPatternBudget, RowsWrittenLateOrPastADoublingKeepTheirCellsOnly) {
    struct Shape {
        std::size_t patterns;
        unsigned rows;
        std::vector<unsigned> written;
    };
    const Shape shapes[] = {{245, 1024, {1023}}, {510, 1024, {511, 512}}};
    for (const Shape& shape : shapes) {
        const auto bytes = it_written_at(shape.patterns, shape.rows, shape.written);
        ASSERT_GT(bytes.size(), 250'000u);
        const auto m = parse_tracker_module(bytes);
        ASSERT_TRUE(m.has_value()) << m.error();
        ASSERT_EQ(m->patterns.size(), shape.patterns);
        EXPECT_EQ(m->channels, 64u);
        const std::size_t cells = shape.patterns * shape.written.size();
        EXPECT_EQ(held_cells(*m), cells);
        EXPECT_EQ(held_bytes(*m), cells * TrackerPattern::kCellBytes);
        for (unsigned r : shape.written) EXPECT_EQ(m->patterns.back()[r][63].note, 60);
        EXPECT_TRUE(is_blank(m->patterns.back()[0]));
    }
}

// `n` pattern headers in a row, each pattern's data running over the headers after it. Read as
// pattern data, a header is two rows: a row end, two entries that set nothing, a key on the first
// channel (in its reserved bytes) and a row end.
std::vector<std::uint8_t> overlapping_patterns(std::size_t n) {
    ItBuilder it({0}, 0, 0, n);
    const std::size_t base = it.f.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = base + 8 * k;
        it.f.u16(at, 0xFF00);  // packed bytes, reaching past the end of the file
        it.f.u16(at + 2, 1024);
        it.f.u32(at + 4, 0x003C0181);
        it.f.u32(it.pattern_slot(k), static_cast<std::uint32_t>(at));
    }
    return it.f.b;
}

// 400 of them: about 5 KB whose patterns would keep 79,800 cells (3.5 MB), more than 64 bytes a
// byte.
TEST(TrackerPatternBudget, PatternsOverlappingEachOtherAreTooLarge) {
    const std::vector<std::uint8_t> bytes = overlapping_patterns(400);
    ASSERT_LT(bytes.size(), 5200u);
    const auto m = parse_tracker_module(bytes);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), "module too large");

    // A sixteenth of them stays within the budget, each pattern keeping the cells it fills: the
    // first one's last key lands on row 47, in the 24th header after it.
    const auto read = parse_tracker_module(overlapping_patterns(25));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->patterns[0].kept().size(), 24u);
    EXPECT_EQ(read->patterns[0].kept().back().row(), 47u);
    EXPECT_EQ(read->patterns[0][47][0].note, 60);
    EXPECT_TRUE(read->patterns[24].kept().empty());
}

// Memory that runs out inside a reader, below what the budget allows (a process under a small
// limit), makes the module too large as well: here the frames of a sample of 2 million bytes.
TEST(TrackerPatternBudget, AnAllocationThatFailsInAReaderIsTooLarge) {
    if (!testing_alloc::kCounts) GTEST_SKIP() << "the sanitizer owns the allocation functions";
    const std::vector<std::uint8_t> bytes = testing::it_aliased_sample(1, 2'000'000);
    ASSERT_TRUE(parse_tracker_module(bytes).has_value());
    testing_alloc::fail_from() = std::size_t{1} << 20;
    const auto m = parse_tracker_module(bytes);
    testing_alloc::fail_from() = 0;
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), "module too large");
}

// Files whose `patterns` pattern pointers all name one block of packed data as long as the
// format's 16-bit length allows, each of its entries one byte that names a channel and gives it
// nothing: every pattern reads the whole block and keeps no cell.
std::vector<std::uint8_t> it_patterns_of_one_block(std::size_t patterns) {
    ItBuilder it({0}, 0, 0, patterns);
    const std::size_t at = it.add_pattern(0, 64, std::vector<std::uint8_t>(0xFFFF, 1));
    for (std::size_t k = 1; k < patterns; ++k)
        it.f.u32(it.pattern_slot(k), static_cast<std::uint32_t>(at));
    return it.f.b;
}
std::vector<std::uint8_t> s3m_patterns_of_one_block(std::size_t patterns) {
    S3mBuilder s3m({0, 8}, {0}, 0, patterns);
    const std::size_t at = s3m.aligned_end();
    s3m.add_pattern(0, std::vector<std::uint8_t>(0xFFFD, 1));  // its length counts itself
    for (std::size_t k = 1; k < patterns; ++k)
        s3m.f.u16(96 + 1 + 2 * k, static_cast<unsigned>(at / 16));
    return s3m.f.b;
}

// 65,535 of them would read 4 GB of entries out of a few hundred kilobytes; a few still read.
TEST(TrackerPatternBudget, PatternsNamingOneBlockReadItOnlyAFewTimes) {
    struct Case {
        const char* format;
        std::vector<std::uint8_t> (*file)(std::size_t);
    };
    for (const Case& c :
         {Case{"IT", it_patterns_of_one_block}, Case{"S3M", s3m_patterns_of_one_block}}) {
        SCOPED_TRACE(c.format);
        const std::vector<std::uint8_t> bytes = c.file(65535);
        ASSERT_LT(bytes.size(), 400'000u);
        const auto m = parse_tracker_module(bytes);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error(), "module too large");

        const auto few = parse_tracker_module(c.file(8));
        ASSERT_TRUE(few.has_value()) << few.error();
        EXPECT_EQ(few->patterns.size(), 8u);
        EXPECT_EQ(held_cells(*few), 0u);
    }
}

}  // namespace
}  // namespace zunt::daw
