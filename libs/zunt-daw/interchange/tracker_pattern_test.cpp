// Pattern storage: only the cells that hold something kept, each costing the same wherever it
// lies, and the readers' charge for the cells a file's pattern data really fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_import.hpp"
#include "tracker_module.hpp"
#include "zunt/common/test_dir.hpp"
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

// A copy of a pattern whose block takes exactly the room of its cells shares the block until one
// of the two changes a cell; cutting channels that keep nothing changes no cell.
TEST(TrackerPattern, CopiesShareAnExactBlockUntilOneChanges) {
    TrackerPattern p(64, 4);
    TrackerCell note;
    note.note = 60;
    p.put(3, 2, note);
    const TrackerPattern exact = p;  // one cell in exactly its room
    TrackerPattern copy = exact;
    EXPECT_TRUE(copy.shares_cells_with(exact));
    EXPECT_EQ(copy.kept().data(), exact.kept().data());
    copy.keep_channels(3);
    EXPECT_TRUE(copy.shares_cells_with(exact));
    EXPECT_EQ(copy.channels(), 3u);
    EXPECT_EQ(exact.channels(), 4u);

    struct Change {
        const char* what;
        void (*change)(TrackerPattern&);
    };
    const Change changes[] = {
        {"write", [](TrackerPattern& q) { q.write(3, 2).volume = 9; }},
        {"put over", [](TrackerPattern& q) { q.put(3, 2, TrackerCell{}); }},
        {"put after",
         [](TrackerPattern& q) {
             TrackerCell c;
             c.instrument = 2;
             q.put(9, 0, c);
         }},
        {"cut a kept channel", [](TrackerPattern& q) { q.keep_channels(2); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TrackerPattern changed = exact;
        c.change(changed);
        EXPECT_FALSE(changed.shares_cells_with(exact));
        ASSERT_EQ(exact.kept().size(), 1u);
        EXPECT_EQ(exact[3][2], note);
        EXPECT_TRUE(exact[9][0].blank());
    }

    // A shared block survives its first holder.
    TrackerPattern last = TrackerPattern(exact);
    { const TrackerPattern gone = std::move(copy); }
    EXPECT_EQ(last[3][2].note, 60);
    EXPECT_TRUE(last.shares_cells_with(exact));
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

// Files whose `patterns` pattern slots name one block of packed data. `Slots::One`: every slot
// names the block, which keys every cell it can (63 of an IT's 64 channels for 1,003 rows, 1 byte a
// cell; an S3M's two enabled channels for 64 rows). `Slots::Apart`: slot k names the k-th place
// inside a block as long as the format's 16-bit length allows (a byte apart in an IT, a paragraph
// in an S3M), whose bytes all read as entries filling the first row on a channel past the ones
// in use, and which each read on to the block's end.
enum class Slots { One, Apart };
std::vector<std::uint8_t> it_patterns_of_one_block(std::size_t patterns, Slots slots) {
    ItBuilder it({0}, 0, 0, patterns);
    std::vector<std::uint8_t> block(0xFFFF, 0xFF);
    if (slots == Slots::One) {
        block.clear();
        const auto row = [&](auto entry) {
            for (std::uint8_t c = 1; c <= 63; ++c) entry(c);
            block.push_back(0);
        };
        row([&](std::uint8_t c) { block.insert(block.end(), {std::uint8_t(0x80 | c), 3, 60, 1}); });
        row([&](std::uint8_t c) { block.insert(block.end(), {std::uint8_t(0x80 | c), 0x30}); });
        for (int r = 2; r < 1003; ++r) row([&](std::uint8_t c) { block.push_back(c); });
    }
    const std::size_t at = it.add_pattern(0, 1024, block);
    for (std::size_t k = 1; k < patterns; ++k)
        it.f.u32(it.pattern_slot(k),
                 static_cast<std::uint32_t>(at + (slots == Slots::One ? 0 : k)));
    return it.f.b;
}
std::vector<std::uint8_t> s3m_patterns_of_one_block(std::size_t patterns, Slots slots) {
    S3mBuilder s3m({0, 8}, {0}, 0, patterns);
    const std::size_t at = s3m.aligned_end();
    std::vector<std::uint8_t> block(0xFFFD, 0xFF);  // its length counts itself
    if (slots == Slots::One) {
        block.clear();
        for (int r = 0; r < 64; ++r) block.insert(block.end(), {0x20, 0x40, 1, 0x21, 0x40, 1, 0});
    }
    s3m.add_pattern(0, block);
    for (std::size_t k = 1; k < patterns; ++k) {
        const std::size_t paragraph = slots == Slots::One ? 0 : k % 4000;
        s3m.f.u16(96 + 1 + 2 * k, static_cast<unsigned>(at / 16 + paragraph));
    }
    return s3m.f.b;
}

struct BlockCase {
    const char* format;
    std::vector<std::uint8_t> (*file)(std::size_t, Slots);
};
const BlockCase kBlockCases[] = {{"IT", it_patterns_of_one_block},
                                 {"S3M", s3m_patterns_of_one_block}};

// 65,535 slots naming one block read it once and share its cells: the module holds what the file
// does, and the reader's work follows the cells it reads, not the slots (63,189 cells cut to the
// channels in use once, not 65,535 times).
TEST(TrackerPatternBudget, SlotsNamingOneBlockShareItsCells) {
    struct Case {
        BlockCase file;
        std::size_t cells, channels;
    };
    for (const Case& c : {Case{kBlockCases[0], 1003 * 63, 63}, Case{kBlockCases[1], 64 * 2, 2}}) {
        SCOPED_TRACE(c.file.format);
        const std::vector<std::uint8_t> bytes = c.file.file(65535, Slots::One);
        ASSERT_LT(bytes.size(), 400'000u);
        const auto m = parse_tracker_module(bytes);
        ASSERT_TRUE(m.has_value()) << m.error();
        ASSERT_EQ(m->patterns.size(), 65535u);
        EXPECT_EQ(m->channels, c.channels);
        for (const TrackerPattern& p : m->patterns) {
            ASSERT_TRUE(p.shares_cells_with(m->patterns[0]));
            ASSERT_EQ(p.channels(), c.channels);
        }
        EXPECT_EQ(m->patterns[0].kept().size(), c.cells);
        EXPECT_EQ(m->patterns[0].held_bytes(), c.cells * TrackerPattern::kCellBytes);
        const TrackerCell& last = m->patterns[65534][c.cells / c.channels - 1][c.channels - 1];
        EXPECT_EQ(last.note, 60);
        EXPECT_EQ(last.instrument, 1);
    }
}

// As many places inside one block, each read on to its end, would read 4 GB of entries out of a
// few hundred kilobytes; a few of them still read.
TEST(TrackerPatternBudget, SlotsNamingPlacesInsideOneBlockReadItOnlyAFewTimes) {
    for (const BlockCase& c : kBlockCases) {
        SCOPED_TRACE(c.format);
        const std::vector<std::uint8_t> bytes = c.file(65535, Slots::Apart);
        ASSERT_LT(bytes.size(), 400'000u);
        const auto m = parse_tracker_module(bytes);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error(), "module too large");

        const auto few = parse_tracker_module(c.file(8, Slots::Apart));
        ASSERT_TRUE(few.has_value()) << few.error();
        EXPECT_EQ(few->patterns.size(), 8u);
        EXPECT_FALSE(few->patterns[1].shares_cells_with(few->patterns[2]));
    }
}

// The notes a song imports, in order, as one number: FNV-1a over each note's start and length in
// millionths of a beat, key, velocity and pan in ten-thousandths and resonance in thousandths.
std::uint64_t notes_digest(const ImportedSong& song) {
    std::uint64_t h = 14695981039346656037ull;
    const auto feed = [&](std::int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<std::uint64_t>(v) >> (8 * i) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (const ImportedTrack& t : song.tracks)
        for (const Note& n : t.notes) {
            feed(std::llround(n.start * 1e6));
            feed(std::llround(n.length * 1e6));
            feed(n.key);
            feed(std::llround(n.velocity * 1e4));
            feed(std::llround(n.pan * 1e4));
            feed(std::llround(n.reso * 1e3));
        }
    return h;
}

class TrackerSharedBlocks : public TempDirTest {};

// IT files of 6.7 and 7.8 KB whose 37 and 256 pattern slots name one packed block of 1,024 notes
// (16 channels, 64 rows), played by 37 and 200 orders. Read once and shared, the block costs its
// 1,024 cells however many slots name it, and the songs import the notes they did before patterns
// had a byte budget (the digests are that revision's notes: 148 and 800 bars, one track).
TEST_F(TrackerSharedBlocks, ModulesWhoseSlotsNameOneBlockImportTheirNotes) {
    struct Case {
        const char* file;
        std::size_t slots;
        std::size_t notes;
        double beats;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"it_37_patterns_one_block.it", 37, 37 * 1024, 37 * 16.0, 0xf1e3018c70799d55ull},
        {"it_256_patterns_one_block.it", 256, 200 * 1024, 200 * 16.0, 0x16dbfaa154f730a5ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> bytes =
            testing::file_bytes(std::string(ZUNT_TRACKER_TESTDATA "/") + c.file);
        ASSERT_FALSE(bytes.empty());
        const auto m = parse_tracker_module(bytes);
        ASSERT_TRUE(m.has_value()) << m.error();
        ASSERT_EQ(m->patterns.size(), c.slots);
        EXPECT_EQ(m->channels, 16u);
        for (const TrackerPattern& p : m->patterns)
            ASSERT_TRUE(p.shares_cells_with(m->patterns[0]));
        EXPECT_EQ(m->patterns[0].kept().size(), 1024u);
        EXPECT_EQ(m->patterns[0].held_bytes(), 1024 * TrackerPattern::kCellBytes);

        const auto song =
            import_tracker_module(bytes, c.file, path("samples"), TrackerSampleFiles::Named);
        ASSERT_TRUE(song.has_value()) << song.error();
        ASSERT_EQ(song->tracks.size(), 1u);
        EXPECT_EQ(song->tracks[0].notes.size(), c.notes);
        EXPECT_DOUBLE_EQ(song->length_beats, c.beats);
        EXPECT_EQ(notes_digest(*song), c.digest);
        EXPECT_TRUE(song->left_out.empty());
    }
}

}  // namespace
}  // namespace zunt::daw
