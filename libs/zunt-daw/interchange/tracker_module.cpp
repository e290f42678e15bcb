// The readers' shared routines and the one entry that tells the formats apart.
#include "tracker_module.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "music_files.hpp"
#include "tracker_read.hpp"

namespace zunt::daw {

// Reads up to the first zero byte, the width or the end of the data. Bytes outside printable ASCII
// become spaces, then both ends are trimmed, so a field of spaces alone gives an empty string.
std::string read_text_field(std::span<const std::uint8_t> data, std::uint64_t start,
                            std::uint64_t width) {
    std::string out;
    if (start >= data.size()) return out;
    // The width is limited to the bytes left before it is added, so a huge width cannot wrap the
    // end round.
    const std::uint64_t end = start + std::min<std::uint64_t>(width, data.size() - start);
    for (std::uint64_t i = start; i < end && data[i] != 0; ++i)
        out.push_back(data[i] >= 32 && data[i] <= 126 ? static_cast<char>(data[i]) : ' ');
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Sixteen-bit data is little-endian, and an odd last byte is dropped. Flipping the top bit turns
// unsigned values into signed ones: 8-bit unsigned 0x80 becomes 0 and 0xFF becomes 0x7F00, which
// is 32512.
std::vector<std::int16_t> sample_bytes_to_i16(std::span<const std::uint8_t> raw, bool sixteen_bit,
                                              bool is_signed) {
    std::vector<std::int16_t> out;
    if (sixteen_bit) {
        out.resize(raw.size() / 2);
        const std::uint16_t flip = is_signed ? 0 : 0x8000;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>((raw[2 * i] | raw[2 * i + 1] << 8) ^ flip);
    } else {
        out.resize(raw.size());
        const std::uint8_t flip = is_signed ? 0 : 0x80;
        for (std::size_t i = 0; i < raw.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((raw[i] ^ flip) << 8));
    }
    return out;
}

namespace {

// Rows return a reference to this for a channel with no kept cell, so it has to outlive every row.
const TrackerCell kEmptyCell{};

// The searches below rely on the kept cells being sorted by place, that is by row and then by
// channel.
bool kept_before(const TrackerPattern::Kept& kept, std::uint32_t place) {
    return kept.place() < place;
}

}  // namespace

const TrackerCell& TrackerPattern::ConstRow::operator[](std::size_t channel) const {
    for (const Kept& k : kept_)
        if (k.channel() == channel) return k.cell();
    return kEmptyCell;
}

// The span must have room for the full width: all of it is blanked first, then the kept cells are
// laid over it.
void TrackerPattern::ConstRow::copy_to(std::span<TrackerCell> out) const {
    std::fill_n(out.begin(), width_, kEmptyCell);
    for (const Kept& k : kept_) out[k.channel()] = k.cell();
}

TrackerPattern::TrackerPattern(std::size_t rows, std::size_t channels, const Cells& cells)
    : TrackerPattern(rows, channels) {
    if (!cells.kept().empty()) cells_ = std::make_shared<Cells>(cells);  // a copy is exact
}

// Copies share an exact block, and own() separates them before a change. A block that is not exact
// is copied instead, and an empty one is not carried over at all.
TrackerPattern::TrackerPattern(const TrackerPattern& other)
    : rows_(other.rows_), channels_(other.channels_) {
    if (!other.cells_ || other.cells_->kept().empty()) return;
    cells_ = other.cells_->exact() ? other.cells_ : std::make_shared<Cells>(*other.cells_);
}

TrackerPattern& TrackerPattern::operator=(const TrackerPattern& other) {
    // The copy is complete before this pattern changes, so running out of memory leaves the old
    // cells in place.
    if (this != &other) *this = TrackerPattern(other);
    return *this;
}

// Changes to the cells must go through here: a block held by another pattern too is copied first,
// or the change would show in both.
TrackerPattern::Cells& TrackerPattern::own() {
    if (!cells_)
        cells_ = std::make_shared<Cells>();
    else if (cells_.use_count() != 1)
        cells_ = std::make_shared<Cells>(*cells_);
    return *cells_;
}

// The row is a view into the kept cells, found by binary search for its first place. It must not
// be used after a change to the pattern, which may move them.
TrackerPattern::ConstRow TrackerPattern::operator[](std::size_t row) const {
    const std::span<const Kept> all = kept();
    const auto first = std::lower_bound(all.begin(), all.end(), place(row, 0), kept_before);
    auto last = first;
    while (last != all.end() && last->row() == row) ++last;
    return {std::span<const Kept>(first, last), channels_};
}

void TrackerPattern::keep_channels(std::size_t channels) {
    if (channels >= channels_) return;
    channels_ = channels;
    // A shared block stays shared when it keeps nothing past the channels.
    if (std::ranges::any_of(kept(), [&](const Kept& k) { return k.channel() >= channels; }))
        own().keep_channels(channels);
}

std::vector<TrackerPattern::Kept>::iterator TrackerPattern::Cells::at_or_after(std::uint32_t at) {
    // Readers write row after row: the place usually lies past every kept one.
    if (kept_.empty() || kept_.back().place() < at) return kept_.end();
    return std::lower_bound(kept_.begin(), kept_.end(), at, kept_before);
}

// A missing cell is inserted blank and stays kept even if the caller leaves it so. The reference
// holds only until the next insertion or removal.
TrackerCell& TrackerPattern::Cells::write(std::size_t row, std::size_t channel) {
    const std::uint32_t at = place(row, channel);
    auto it = at_or_after(at);
    if (it == kept_.end() || it->place() != at) it = kept_.insert(it, Kept({}, row, channel));
    return *it;
}

// Returns true only when the number of kept cells grows. A blank cell removes the one held at its
// place, so blanks are not stored, and replacing a held cell returns false.
bool TrackerPattern::Cells::put_among(std::size_t row, std::size_t channel,
                                      const TrackerCell& cell) {
    const std::uint32_t at = place(row, channel);
    const auto it = at_or_after(at);
    const bool held = it != kept_.end() && it->place() == at;
    if (cell.blank()) {
        if (held) kept_.erase(it);
        return false;
    }
    if (held) {
        // Assigns only the cell part, leaving the stored row and channel, and so the sort order,
        // untouched.
        static_cast<TrackerCell&>(*it) = cell;
        return false;
    }
    kept_.insert(it, Kept(cell, row, channel));
    return true;
}

void TrackerPattern::Cells::keep_channels(std::size_t channels) {
    // Memory is given back only when something was removed, which spares a needless reallocation.
    if (std::erase_if(kept_, [&](const Kept& k) { return k.channel() >= channels; }) != 0)
        kept_.shrink_to_fit();
}

TrackerInstrument instrument_from_sample(TrackerSample sample) {
    TrackerInstrument out;
    // The name is copied before the next line moves the sample away. The zero maps then send all
    // 128 keys to this one sample without a shift.
    out.name = sample.name;
    out.samples.push_back(std::move(sample));
    out.sample_map.assign(128, 0);
    out.note_map.assign(128, 0);
    out.release = 0.02f;
    return out;
}

namespace {

Result<TrackerModule> read_module_of(std::span<const std::uint8_t> bytes) {
    // The length is checked first, so a file shorter than the signature is simply no match.
    auto starts = [&](std::size_t at, const char* text) {
        const std::size_t n = std::strlen(text);
        return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
    };
    const tracker::Bytes data(bytes);
    if (starts(0, "Extended Module: ")) return tracker::read_xm(data);
    if (starts(0, "IMPM")) return tracker::read_it(data);
    if (bytes.size() > 48 && starts(44, "SCRM")) return tracker::read_s3m(data);
    // The tag also gives the channel count, which read_mod needs to find its way through the
    // patterns.
    if (const auto [is_mod, channels] = mod_channels_from_tag(bytes); is_mod)
        return tracker::read_mod(data, channels);
    // Recognised only to give a more helpful message than the general one below.
    if (starts(0, "MO3"))
        return fail(
            "MO3 modules are compressed and cannot be read: save the module as .it or .xm "
            "in OpenMPT");
    return fail("not a tracker module");
}

}  // namespace

Result<TrackerModule> parse_tracker_module(std::span<const std::uint8_t> bytes) {
    // The budget keeps a module within what its file can need; memory that runs out below that
    // (a process under a small limit) makes the module too large all the same.
    try {
        return read_module_of(bytes);
    } catch (const std::bad_alloc&) {
        return fail("module too large");
    }
}

}  // namespace zunt::daw
