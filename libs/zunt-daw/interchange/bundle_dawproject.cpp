// The DAWproject documents of the stems bundle: project.xml (the stems as audio tracks, the notes
// as muted note tracks) and metadata.xml, written line by line with fixed decimals.

#include <fmt/format.h>

#include <algorithm>

#include "interchange/page_markup.hpp"
#include "interchange/stems_bundle.hpp"

namespace zunt::daw {

namespace {

// The identifiers one track hands out, in the order it takes them; 0 for a part not written.
struct DawprojectIds {
    // Points into the caller's stem span, so it is good only while that span lives; null when no
    // stem names the track.
    const BundleStem* stem = nullptr;
    unsigned stem_track = 0, stem_channel = 0, stem_lanes = 0, stem_clips = 0;
    // Set when some note clip of the track holds a note, wherever that clip lies in the song.
    bool notes = false;
    unsigned note_track = 0, note_channel = 0, note_lanes = 0, note_clips = 0;
    // Filled in clip order with the same test the writing loop uses, so the k-th written clip owns
    // the k-th entry.
    std::vector<unsigned> clip_notes;  // per written note clip
};

// The end is compared strictly: with start 8, a clip over beats 4 to 8 is left out and one over 4
// to 9 is kept. Numbering and writing both call this, and they must go on agreeing or the
// identifiers shift.
bool dawproject_clip_written(const Clip& clip, double start) {
    return std::holds_alternative<NoteContent>(clip.content) && clip.start + clip.length > start;
}

// The beats of material before the clip repeats. A loop shorter than 0.25 counts as no loop, and a
// loop longer than the clip is cut to it: length 16 with loop 4 gives 4, length 4 with loop 8
// gives 4.
double dawproject_content(const Clip& clip) {
    return clip.loop_length >= 0.25 ? std::min(clip.loop_length, clip.length) : clip.length;
}

// The mask drops the top byte so that exactly six digits come out: 0xFF3366CC becomes #3366cc, and
// 0xA becomes #00000a.
std::string dawproject_colour(std::uint32_t color) {
    return fmt::format("#{:06x}", color & 0xFFFFFFu);
}

// Volume and pan arrive as finished text, so each caller settles its own decimals. The destination
// must stay equal to the identifier of the master channel written further down.
void dawproject_channel(std::string& x, unsigned id, std::string_view volume, std::string_view pan,
                        bool muted) {
    x += fmt::format(
        "      <Channel role=\"regular\" audioChannels=\"2\" destination=\"masterc\" "
        "id=\"id{}\">\n",
        id);
    x += fmt::format("        <Volume unit=\"linear\" value=\"{}\"/>\n", volume);
    x += fmt::format("        <Pan unit=\"normalized\" value=\"{}\"/>\n", pan);
    x += fmt::format("        <Mute value=\"{}\"/>\n", muted ? "true" : "false");
    x += "      </Channel>\n";
}

// Appends one clip with its notes. `name` goes in as it is, so it must be escaped already. The
// clip's time counts from `start`, while note times count from the clip's own beginning.
void dawproject_note_clip(std::string& x, const Clip& clip, const NoteContent& notes,
                          unsigned notes_id, const std::string& name, double start) {
    const double content = dawproject_content(clip);
    x += fmt::format("          <Clip time=\"{:.5f}\" duration=\"{:.5f}\" name=\"{}\"",
                     clip.start - start, clip.length, name);
    // Loop attributes appear only when the clip outlasts its content; length 16 over content 4
    // gives loopEnd 4.0000. The notes are then written once and the loop repeats them.
    if (clip.length > content)
        x += fmt::format(" loopStart=\"0\" loopEnd=\"{:.4f}\" playStart=\"0\"", content);
    x += ">\n";
    x += fmt::format("            <Notes id=\"id{}\">\n", notes_id);
    for (const Note& n : notes.notes) {
        // Notes starting at or past the content's end are dropped. The negated form also drops a
        // NaN start.
        if (!(n.start < content)) continue;
        // The cut at the content's end comes first and the floor last, so no duration falls below
        // 0.03: with content 4, a note at 3.99 of length 1 is cut to 0.01 and then raised to 0.03.
        const double d = std::max(std::min(n.length, content - n.start), 0.03);
        x += fmt::format(
            "              <Note time=\"{:.5f}\" duration=\"{:.5f}\" channel=\"0\" key=\"{}\" "
            "vel=\"{:.3f}\" rel=\"{:.3f}\"/>\n",
            n.start, d, n.key, n.velocity, n.velocity);
    }
    x += "            </Notes>\n";
    x += "          </Clip>\n";
}

}  // namespace

// The last point in list order at or before `start` wins, so the map has to be ordered by beat.
// With 120 at beat 0 and 140 at beat 16, start 16 gives 140 and start 8 gives 120; without such a
// point the project's own tempo holds.
double bundle_start_tempo(const Project& project, double start) {
    double tempo = project.bpm;
    for (const TempoPoint& p : project.tempo_map)
        if (p.beat <= start) tempo = p.bpm;
    return tempo;
}

// Works in two passes: the first numbers every part, the second writes from those numbers. The
// structure and the arrangement both refer to a track by its identifier, so the numbers must be
// settled before any text is written.
std::vector<ZipEntry> write_dawproject_xml(const Project& project, std::uint32_t sample_rate,
                                           std::span<const BundleStem> stems, double start,
                                           double end, double tail) {
    const double tempo = bundle_start_tempo(project, start);
    // An empty or reversed range still gives the stem clips one beat of length.
    const double range = std::max(end - start, 1.0);
    // The stem's own length: the song from start to end through the tempo map, and the tail.
    const double seconds = tail + seconds_between(project, start, end);

    // Incremented before use, so the first identifier is 1 and 0 stays free for parts not written.
    // A first track with a stem and two written note clips takes 1 to 4 for the stem, 5 to 8 for
    // the notes and 9 and 10 for the clips.
    unsigned counter = 0;
    std::vector<DawprojectIds> ids(project.tracks.size());
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const Track& track = project.tracks[i];
        DawprojectIds& d = ids[i];
        // The first stem naming this track is taken; a later one for the same track is ignored.
        for (const BundleStem& s : stems)
            if (s.track == i) {
                d.stem = &s;
                break;
            }
        d.notes = std::ranges::any_of(track.clips, [](const Clip& c) {
            const auto* n = std::get_if<NoteContent>(&c.content);
            return n != nullptr && !n->notes.empty();
        });
        if (d.stem) {
            d.stem_track = ++counter;
            d.stem_channel = ++counter;
            d.stem_lanes = ++counter;
            d.stem_clips = ++counter;
        }
        if (d.notes) {
            d.note_track = ++counter;
            d.note_channel = ++counter;
            d.note_lanes = ++counter;
            d.note_clips = ++counter;
            for (const Clip& c : track.clips)
                if (dawproject_clip_written(c, start)) d.clip_notes.push_back(++counter);
        }
    }

    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project version=\"1.0\">\n";
    x += "  <Application name=\"ZidiDuroded\" version=\"1.0\"/>\n";
    x += "  <Transport>\n";
    x += fmt::format("    <Tempo unit=\"bpm\" value=\"{:.4f}\" min=\"20\" max=\"666\"/>\n", tempo);
    x += "    <TimeSignature numerator=\"4\" denominator=\"4\"/>\n";
    x += "  </Transport>\n";
    x += "  <Structure>\n";
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const Track& track = project.tracks[i];
        const DawprojectIds& d = ids[i];
        const std::string name = xml_escape(track.name);
        const std::string colour = dawproject_colour(track.color);
        if (d.stem) {
            x += fmt::format(
                "    <Track contentType=\"audio\" loaded=\"true\" id=\"id{}\" name=\"{}\" "
                "color=\"{}\">\n",
                d.stem_track, name, colour);
            // The stem's channel has fixed gain 1 and centre pan; only the mute follows the track.
            dawproject_channel(x, d.stem_channel, "1", "0.5", track.muted);
            x += "    </Track>\n";
        }
        if (d.notes) {
            x += fmt::format(
                "    <Track contentType=\"notes\" loaded=\"true\" id=\"id{}\" name=\"{} (notes)\" "
                "color=\"{}\">\n",
                d.note_track, name, colour);
            // Maps -1..1 onto the normalised 0..1: -1 gives 0, 0 gives 0.5 and 0.5 gives 0.75.
            // Values outside are clamped.
            const double pan = std::clamp(track.pan * 0.5 + 0.5, 0.0, 1.0);
            // Muted whatever the track's own state, so the notes do not sound on top of the stem.
            dawproject_channel(x, d.note_channel, fmt::format("{:.4f}", track.level),
                               fmt::format("{:.4f}", pan), true);
            x += "    </Track>\n";
        }
    }
    // The fixed identifiers are plain words, so they cannot collide with the numbered ones.
    x += "    <Track contentType=\"audio\" loaded=\"true\" id=\"master\" name=\"Master\">\n";
    x += "      <Channel role=\"master\" audioChannels=\"2\" id=\"masterc\">\n";
    x += fmt::format("        <Volume unit=\"linear\" value=\"{:.4f}\"/>\n", project.master_level);
    x += "      </Channel>\n";
    x += "    </Track>\n";
    x += "  </Structure>\n";
    x += "  <Arrangement>\n";
    x += "    <Lanes timeUnit=\"beats\" id=\"arr\">\n";
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const Track& track = project.tracks[i];
        const DawprojectIds& d = ids[i];
        const std::string name = xml_escape(track.name);
        if (d.stem) {
            x += fmt::format("      <Lanes track=\"id{}\" id=\"id{}\">\n", d.stem_track,
                             d.stem_lanes);
            x += fmt::format("        <Clips id=\"id{}\">\n", d.stem_clips);
            // This duration is in beats, as the enclosing lanes declare, while the audio element
            // below takes seconds with the tail included. Eight beats at a steady 120 bpm with a
            // tail of 2 give 8.0000 here and 6.0000 there.
            x += fmt::format("          <Clip time=\"0\" duration=\"{:.4f}\" name=\"{}\">\n", range,
                             name);
            x += fmt::format(
                "            <Audio sampleRate=\"{}\" channels=\"2\" duration=\"{:.4f}\">\n",
                sample_rate, seconds);
            x += fmt::format("              <File path=\"{}\"/>\n", xml_escape(d.stem->name));
            x += "            </Audio>\n";
            x += "          </Clip>\n";
            x += "        </Clips>\n";
            x += "      </Lanes>\n";
        }
        if (d.notes) {
            x += fmt::format("      <Lanes track=\"id{}\" id=\"id{}\">\n", d.note_track,
                             d.note_lanes);
            x += fmt::format("        <Clips id=\"id{}\">\n", d.note_clips);
            // Moves on only for clips that are written; counting skipped ones too would read past
            // the end of `clip_notes`.
            std::size_t k = 0;
            for (const Clip& c : track.clips) {
                if (!dawproject_clip_written(c, start)) continue;
                // The test above has checked that the clip holds notes, so `std::get` cannot
                // throw.
                dawproject_note_clip(x, c, std::get<NoteContent>(c.content), d.clip_notes[k++],
                                     name, start);
            }
            x += "        </Clips>\n";
            x += "      </Lanes>\n";
        }
    }
    x += "    </Lanes>\n";
    x += "  </Arrangement>\n";
    x += "</Project>\n";

    std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaData>\n";
    meta += fmt::format("  <Title>{}</Title>\n", xml_escape(project.name));
    meta += "  <Application>ZidiDuroded</Application>\n";
    meta += "</MetaData>\n";

    // Only the two documents are returned; the stems' audio is referred to by path and is not
    // among the entries.
    std::vector<ZipEntry> entries(2);
    entries[0].name = "metadata.xml";
    entries[0].data.assign(meta.begin(), meta.end());
    entries[1].name = "project.xml";
    entries[1].data.assign(x.begin(), x.end());
    return entries;
}

}  // namespace zunt::daw
