/*
 * Checks NoteList's indexed window search against a plain scan, then checks that edits between
 * searches show up in the next result. Both compare positions in the list, in ascending order, not
 * notes in order of start. Windows are half-open: a note at w0 is found, one at w1 is not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zunt/daw/note_list.hpp"

namespace zunt::daw {
namespace {

constexpr double kNoteInf = std::numeric_limits<double>::infinity();
constexpr double kNoteNaN = std::numeric_limits<double>::quiet_NaN();

Note at(double start) {
    Note n;
    n.start = start;
    return n;
}

// What the search must find: every note, read in order.
std::vector<std::size_t> scan(const NoteList& notes, double base, double limit, double w0,
                              double w1) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double t = base + notes[i].start;
        // Comparisons with NaN are false, so a NaN start, base, limit or edge excludes the note
        // without a separate test.
        if (notes[i].start < limit && w0 <= t && t < w1) out.push_back(i);
    }
    return out;
}

std::vector<std::size_t> search(const NoteList& notes, double base, double limit, double w0,
                                double w1) {
    // The span views the list's own result buffer, which the next search clears, so the positions
    // are copied out.
    const auto found = notes.starting_in(base, limit, w0, w1);
    return {found.begin(), found.end()};
}

TEST(NoteList, SearchFindsWhatAScanFindsInListOrder) {
    // Unsorted, repeated starts, both zeros, a NaN, infinities and a value too small to move a
    // base of 3.
    const NoteList notes = {at(2), at(0.5), at(2),    at(1e-17), at(-0.0), at(kNoteNaN), at(0),
                            at(7), at(kNoteInf), at(0.5), at(-kNoteInf), at(3.25), at(1),    at(2)};
    // Infinite and NaN bases take the search's read-every-note branch, finite ones the index; at
    // 1e300 finite starts round away entirely.
    const std::vector<double> bases = {0, 3, -2, 1e300, -1e300, kNoteInf, -kNoteInf, kNoteNaN};
    const std::vector<double> limits = {kNoteInf, 2, 0.5, 0, kNoteNaN};
    const std::vector<double> edges = {-kNoteInf, -2, -0.0, 0,  0.5,      1,       2,
                                       2.5,       3,  5,    10, kNoteInf, kNoteNaN};
    int compared = 0;
    for (double base : bases)
        for (double limit : limits)
            for (double w0 : edges)
                for (double w1 : edges) {
                    ASSERT_EQ(search(notes, base, limit, w0, w1), scan(notes, base, limit, w0, w1))
                        << "base " << base << " limit " << limit << " window " << w0 << " "
                        << w1;
                    ++compared;
                }
    EXPECT_EQ(compared, 8 * 5 * 13 * 13);
    EXPECT_EQ(search(notes, 0, kNoteInf, 0, 2.5),
              (std::vector<std::size_t>{0, 1, 2, 3, 4, 6, 9, 12, 13}));
}

TEST(NoteList, EveryWriteIsSeenByTheNextSearch) {
    NoteList notes = {at(0), at(1), at(2)};
    const auto window = [&] { return search(notes, 0, kNoteInf, 1, 2); };
    // This first search builds the index, so the writes below act on a list already indexed.
    ASSERT_EQ(window(), (std::vector<std::size_t>{1}));
    notes[0].start = 1.5;
    // By start the order would be 1, 0; the result is sorted back to list positions.
    EXPECT_EQ(window(), (std::vector<std::size_t>{0, 1}));
    notes.push_back(at(1.25));
    EXPECT_EQ(window(), (std::vector<std::size_t>{0, 1, 3}));
    notes.erase(notes.begin() + 1);
    EXPECT_EQ(window(), (std::vector<std::size_t>{0, 2}));
    for (Note& n : notes) n.start += 1;
    // The starts are now 2.5, 3 and 2.25, all past the window.
    EXPECT_EQ(window(), (std::vector<std::size_t>{}));
    std::vector<Note> other = {at(1.75), at(9)};
    notes.swap(other);
    EXPECT_EQ(window(), (std::vector<std::size_t>{0}));
    notes.edit().insert(notes.edit().begin(), at(1));
    EXPECT_EQ(window(), (std::vector<std::size_t>{0, 1}));
    NoteList copy = notes;
    copy.back().start = 1;
    // The copy now holds 1, 1.75 and 1, while the original keeps its 9 at the end.
    EXPECT_EQ(search(copy, 0, kNoteInf, 1, 2), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(window(), (std::vector<std::size_t>{0, 1}));
    notes.clear();
    EXPECT_EQ(window(), (std::vector<std::size_t>{}));
}

}  // namespace
}  // namespace zunt::daw
