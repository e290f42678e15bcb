#pragma once
// The notes of a note clip, in the order the script sees them (a note is named by its position),
// with an index of their positions by start beat that the render uses to find the notes starting
// in a sub-block by binary search instead of reading every note of the clip each sub-block.
//
// It reads like a `std::vector<Note>`. Every non-const access (a write, or a reference or iterator
// that could write) drops the index, which is rebuilt on the next search, so no edit can leave it
// stale. The index and the search's result buffer are kept inside the list and filled by const
// calls: like the rest of the project they are touched only under the engine lock, and one clip is
// searched by one thread at a time (its track's render, or the duck triggers before the tracks).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zunt::daw {

struct Note {
    std::string lyric;  // a syllable sung on the note, usually empty
    double start = 0;   // beats from the clip's start
    double length = 0;  // beats
    float velocity = 1;
    float pan = 0;
    float cutoff = 0.5f;
    float reso = 0.5f;
    std::uint8_t key = 60;
};

class NoteList {
public:
    using value_type = Note;
    using iterator = std::vector<Note>::iterator;
    using const_iterator = std::vector<Note>::const_iterator;
    using size_type = std::size_t;

    NoteList() = default;
    NoteList(std::vector<Note> notes) : notes_(std::move(notes)) {}  // NOLINT: converts
    NoteList(std::initializer_list<Note> notes) : notes_(notes) {}

    // Reads.
    const std::vector<Note>& list() const { return notes_; }
    std::size_t size() const { return notes_.size(); }
    bool empty() const { return notes_.empty(); }
    const Note& operator[](std::size_t i) const { return notes_[i]; }
    const Note& at(std::size_t i) const { return notes_.at(i); }
    const Note& front() const { return notes_.front(); }
    const Note& back() const { return notes_.back(); }
    const_iterator begin() const { return notes_.begin(); }
    const_iterator end() const { return notes_.end(); }

    // Writes: each drops the index.
    std::vector<Note>& edit() {
        indexed_ = false;
        return notes_;
    }
    Note& operator[](std::size_t i) { return edit()[i]; }
    Note& at(std::size_t i) { return edit().at(i); }
    Note& front() { return edit().front(); }
    Note& back() { return edit().back(); }
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    void push_back(const Note& note) { edit().push_back(note); }
    void push_back(Note&& note) { edit().push_back(std::move(note)); }
    iterator erase(const_iterator at) { return edit().erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return edit().erase(first, last); }
    void clear() { edit().clear(); }
    void reserve(std::size_t n) { notes_.reserve(n); }
    void swap(std::vector<Note>& other) { edit().swap(other); }

    // The positions, ascending, of the notes whose start is below `limit` and whose beat
    // `base + start` lies in [w0, w1). The span lasts until the next call on this list.
    std::span<const std::size_t> starting_in(double base, double limit, double w0,
                                               double w1) const;

private:
    void build_index() const;

    std::vector<Note> notes_;
    mutable std::vector<std::size_t> by_start_;  // positions by (start, position); no NaN starts
    mutable std::vector<std::size_t> found_;     // the last search's result
    mutable bool indexed_ = false;
};

}  // namespace zunt::daw
