// Read any bytes, write the record back with TaggedFile::write, read the result again. The
// second read must succeed and give the record that was written, as far as the file format
// can hold it (see fuzz/README.md for what "as far as" means, case by case). For MP3 the
// in-place patch is applied in memory and checked the same way; for MP4 every chunk offset
// into media data must still point at the same bytes. Some inputs are edited between reading
// and writing, as a user would.
#include "fuzz_support.h"
#include "id3/id3.h"
#include "mp4/mp4.h"
#include "records/genres.h"

#include <algorithm>
#include <set>
#include <sstream>

using namespace vellumark;

namespace {

// --- What a format keeps of a text ---

bool isBlank(std::string_view value) {
    return text::trimWhitespaceAndNewlines(value).empty();
}

std::string withoutTrailingNuls(std::string value) {
    while (!value.empty() && value.back() == '\0') value.pop_back();
    return value;
}

// An ID3 text frame separates strings with U+0000; the reader joins the non-empty ones with
// " / ". Version 2.3 writes UTF-16 when a character lies above U+00FF, with one byte-order mark
// in front; every later string is read as starting with its own mark, so one that begins with
// U+FEFF or U+FFFE does not come back as written.
std::string id3FrameText(std::string_view value, int major) {
    const std::u32string scalars = text::scalars(value);
    const bool utf16 = major != 4 && std::any_of(scalars.begin(), scalars.end(),
                                                 [](char32_t c) { return c > 0xFF; });
    std::string joined;
    std::size_t from = 0;
    for (bool first = true; from <= scalars.size(); first = false) {
        std::size_t nul = scalars.find(U'\0', from);
        if (nul == std::u32string::npos) nul = scalars.size();
        const std::u32string_view piece = std::u32string_view(scalars).substr(from, nul - from);
        std::string decoded = text::fromScalars(piece);
        if (utf16) {
            Bytes units = first ? Bytes{0xFF, 0xFE} : Bytes{};
            for (char32_t c : piece) {
                const auto unit = [&units](char32_t u) {
                    units.push_back(static_cast<std::uint8_t>(u & 0xFF));
                    units.push_back(static_cast<std::uint8_t>(u >> 8));
                };
                if (c < 0x10000) {
                    unit(c);
                } else {
                    unit(0xD800 + ((c - 0x10000) >> 10));
                    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
                }
            }
            decoded = ID3::decode(units, 1);
        }
        if (!decoded.empty()) {
            if (!joined.empty()) joined += " / ";
            joined += decoded;
        }
        from = nul + 1;
    }
    return joined;
}

// ISO-8859-1 as the URL frames store it: "?" for characters above U+00FF.
std::string latin1(std::string_view value) {
    std::string out;
    for (char32_t c : text::scalars(value)) text::appendUTF8(out, c > 0xFF ? U'?' : c);
    return out;
}

std::uint32_t clamp32(std::int64_t ms) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, 0xFFFFFFFF));
}

// --- The record a second read should give ---

Tags expectedID3(const TaggedFile& written, std::optional<std::int64_t> rereadDuration) {
    const Tags& in = written.tags;
    const int major = written.id3 ? written.id3->writeMajor() : 3;
    Tags out;
    const auto textFrame = [major](const std::string& value) {
        return isBlank(value) ? std::string() : id3FrameText(value, major);
    };
    for (Tags::TextKey key :
         {&Tags::title, &Tags::subtitle, &Tags::artist, &Tags::albumArtist, &Tags::album,
          &Tags::track, &Tags::composer, &Tags::copyright, &Tags::podcastID, &Tags::feed,
          &Tags::podcastDescription, &Tags::category, &Tags::keywords})
        out.*key = textFrame(in.*key);
    out.genre = isBlank(in.genre) ? std::string() : Genres::resolve(id3FrameText(in.genre, major));
    out.year = textFrame(major == 4 ? in.year : text::prefixScalars(in.year, 4));
    out.comment = withoutTrailingNuls(in.comment);
    out.episodeDescription = withoutTrailingNuls(in.episodeDescription);
    out.url = withoutTrailingNuls(latin1(in.url));
    out.isPodcast = in.isPodcast;
    if (in.artwork && !in.artwork->bytes().empty()) {
        std::string mime = in.artwork->mime.substr(0, in.artwork->mime.find('\0'));
        out.artwork =
            Artwork(Bytes(in.artwork->bytes().begin(), in.artwork->bytes().end()),
                    mime.find('/') != std::string::npos ? std::optional(text::lowercased(mime))
                                                        : std::nullopt);
    }
    for (ChapterMark mark : normalized(in.chapters, written.duration)) {
        const std::uint32_t start = clamp32(mark.start);
        mark.start = start;
        mark.end = mark.end ? clamp32(*mark.end) : start;
        mark.title = id3FrameText(mark.title, major);
        if (mark.url && !mark.url->empty()) mark.url = withoutTrailingNuls(latin1(*mark.url));
        if (mark.url && mark.url->empty()) mark.url.reset();
        out.chapters.push_back(std::move(mark));
    }
    if (!out.chapters.empty()) out.chapters = normalized(std::move(out.chapters), rereadDuration);

    // Kept frames go back behind the rebuilt ones. A field left empty is filled from them on
    // the next read: a second comment, lyrics or address without a description, or a picture
    // that was not the cover.
    if (written.id3) {
        std::vector<ID3::Frame> frames;
        for (const RawFrame& raw : written.id3->rawFrames)
            frames.push_back({raw.id, raw.flags, raw.payload});
        Tags kept;
        std::vector<RawFrame> keptAgain;
        ID3::interpret(frames, major, kept, keptAgain);
        if (out.comment.empty()) out.comment = kept.comment;
        if (out.episodeDescription.empty()) out.episodeDescription = kept.episodeDescription;
        if (out.url.empty()) out.url = kept.url;
        if (!out.artwork) out.artwork = kept.artwork;
    }
    return out;
}

// Chapters of the QuickTime chapter track in `file` when it has no Nero list. Its samples may
// lie anywhere, even inside the rewritten movie atom, so they are looked up in the new file.
Chapters trackChapters(ByteView file) {
    const auto entry = MP4::firstTopLevel(file, "moov");
    if (!entry) return {};
    const MP4::AtomPtr moov =
        MP4::parse(file, "moov", static_cast<std::size_t>(MP4::contentStart(file, *entry)),
                   static_cast<std::size_t>(entry->start + entry->size), false);
    if (moov->path("udta", "chpl")) return {};
    return MP4::quickTimeChapters(*moov, file).value_or(Chapters{});
}

Tags expectedMP4(const TaggedFile& written, ByteView rewritten,
                 std::optional<std::int64_t> rereadDuration) {
    const Tags& in = written.tags;
    Tags out;
    for (const MP4::Item& item : MP4::textItems)
        if (!isBlank(in.*item.member)) out.*item.member = in.*item.member;
    if (auto numbers = MP4::trackNumbers(in.track))
        out.track = std::to_string(numbers->first) +
                    (numbers->second ? "/" + std::to_string(numbers->second) : "");
    out.isPodcast = in.isPodcast;
    if (in.artwork && !in.artwork->bytes().empty()) {
        out.artwork = Artwork(Bytes(in.artwork->bytes().begin(), in.artwork->bytes().end()),
                              in.artwork->mime == "image/png" ? "image/png" : "image/jpeg");
    } else if (written.mp4) {
        // A cover without bytes is not written, so a kept cover item comes first instead.
        for (const Bytes& raw : written.mp4->rawItems) {
            const auto item = MP4::parse(raw, MP4::typeString(raw, 4), 8, raw.size(), true);
            if (item->type == "covr" && MP4::readItem(*item, out)) break;
        }
    }
    Chapters chapters = normalized(in.chapters, written.duration);
    if (chapters.size() > 255) chapters.resize(255);
    for (ChapterMark& mark : chapters) {
        // Stored in 64 bits of 100 ns units, saturating.
        mark.start =
            std::clamp<std::int64_t>(mark.start, 0, static_cast<std::int64_t>(UINT64_MAX / 10000));
        mark.end.reset();
        mark.url.reset();
    }
    // Without chapters the Nero list goes, and a chapter track it shadowed shows again.
    if (chapters.empty()) chapters = trackChapters(rewritten);
    if (!chapters.empty()) out.chapters = normalized(std::move(chapters), rereadDuration);
    return out;
}

// --- Comparison with a readable report ---

std::string shown(std::string_view value) {
    std::ostringstream out;
    out << '"';
    for (unsigned char c : value.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            out << c;
        else
            out << "\\x"
                << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    }
    out << (value.size() > 200 ? "\"..." : "\"");
    return out.str();
}

std::string describe(const ChapterMark& mark) {
    return std::to_string(mark.start) + "-" + (mark.end ? std::to_string(*mark.end) : "?") + " " +
           shown(mark.title) + (mark.url ? " url " + shown(*mark.url) : "");
}

// Nero titles longer than 255 bytes are cut at a whole character.
bool sameTitle(const std::string& expected, const std::string& actual, bool mayBeCut) {
    if (expected == actual) return true;
    return mayBeCut && expected.size() > 255 && actual.size() <= 255 &&
           expected.compare(0, actual.size(), actual) == 0 && actual.size() + 64 > 255;
}

std::string difference(const Tags& expected, const Tags& actual, bool titlesMayBeCut) {
    for (std::size_t i = 0; i < Tags::textFieldCount; ++i) {
        const std::string& e = expected.*Tags::textKeys[i];
        const std::string& a = actual.*Tags::textKeys[i];
        if (e != a)
            return std::string(Tags::textNames[i]) + ": expected " + shown(e) + ", read " +
                   shown(a);
    }
    if (expected.isPodcast != actual.isPodcast) return "isPodcast";
    if (expected.artwork != actual.artwork) {
        const auto show = [](const std::optional<Artwork>& art) {
            return art ? shown(art->mime) + " " + std::to_string(art->bytes().size()) + " bytes"
                       : std::string("none");
        };
        return "artwork: expected " + show(expected.artwork) + ", read " + show(actual.artwork);
    }
    if (expected.chapters.size() != actual.chapters.size())
        return "chapters: expected " + std::to_string(expected.chapters.size()) + ", read " +
               std::to_string(actual.chapters.size());
    for (std::size_t i = 0; i < expected.chapters.size(); ++i) {
        const ChapterMark& e = expected.chapters[i];
        const ChapterMark& a = actual.chapters[i];
        if (e.start != a.start || e.end != a.end || e.url.value_or("") != a.url.value_or("") ||
            !sameTitle(e.title, a.title, titlesMayBeCut))
            return "chapter " + std::to_string(i) + ": expected " + describe(e) + ", read " +
                   describe(a);
    }
    return {};
}

// --- Media data ---

MP4::AtomPtr movieOf(ByteView file) {
    const auto entry = MP4::firstTopLevel(file, "moov");
    if (!entry) return nullptr;
    return MP4::parse(file, "moov", static_cast<std::size_t>(MP4::contentStart(file, *entry)),
                      static_cast<std::size_t>(entry->start + entry->size), false);
}

// Chunk offsets of every track, table by table, in the order the writer corrects them.
std::vector<std::vector<std::uint64_t>> offsetTables(const MP4::Atom& moov) {
    std::vector<std::vector<std::uint64_t>> tables;
    for (const MP4::AtomPtr& track : *moov.children) {
        if (track->type != "trak") continue;
        const MP4::AtomPtr table = track->path("mdia", "minf", "stbl");
        for (const char* type : {"stco", "co64"}) {
            std::vector<std::uint64_t>& entries = tables.emplace_back();
            const MP4::AtomPtr offsets = table ? table->child(type) : nullptr;
            if (!offsets) continue;
            const std::size_t width = type[1] == 'o' ? 8 : 4;
            const ByteView payload = offsets->content();
            const std::size_t held = payload.size() > 8 ? (payload.size() - 8) / width : 0;
            const std::size_t count = std::min<std::size_t>(MP4::u32(payload, 4), held);
            for (std::size_t k = 0; k < count; ++k)
                entries.push_back(width == 8 ? be64(payload, 8 + 8 * k)
                                             : MP4::u32(payload, 8 + 4 * k));
        }
    }
    return tables;
}

// Every chunk offset that pointed into media data must still point at the same bytes.
void checkMediaKept(ByteView original, ByteView rewritten) {
    const MP4::AtomPtr before = movieOf(original);
    const MP4::AtomPtr after = movieOf(rewritten);
    fuzz::check(before && after, "mp4: movie atom lost");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> media;
    for (const MP4::TopLevel& entry : MP4::topLevel(original))
        if (entry.type == "mdat")
            media.emplace_back(MP4::contentStart(original, entry), entry.start + entry.size);
    const auto oldTables = offsetTables(*before);
    const auto newTables = offsetTables(*after);
    fuzz::check(oldTables.size() == newTables.size(), "mp4: chunk offset tables changed");
    for (std::size_t t = 0; t < oldTables.size(); ++t) {
        fuzz::check(oldTables[t].size() == newTables[t].size(), "mp4: chunk offsets lost");
        for (std::size_t k = 0; k < oldTables[t].size(); ++k) {
            const std::uint64_t from = oldTables[t][k], to = newTables[t][k];
            for (const auto& [start, end] : media) {
                if (from < start || from >= end) continue;
                const std::uint64_t length = std::min<std::uint64_t>(16, end - from);
                fuzz::check(
                    to <= rewritten.size() && length <= rewritten.size() - to &&
                        std::equal(original.begin() + static_cast<std::ptrdiff_t>(from),
                                   original.begin() + static_cast<std::ptrdiff_t>(from + length),
                                   rewritten.begin() + static_cast<std::ptrdiff_t>(to)),
                    "mp4: chunk offset " + std::to_string(from) + " became " + std::to_string(to) +
                        " and no longer points at its media data");
            }
        }
    }
}

// --- Writing ---

// Refusals a writer may give for a record it read; anything else is a defect.
bool isAcceptedRefusal(const VellumarkError& error) {
    static const std::set<std::string> accepted = {
        "The file is too large to grow its metadata without 64-bit offsets.",
        "The new tag is larger than the 256 MB an ID3v2 tag can hold.",
        "The metadata is too large to save: an MP4 atom must stay below 4 GB.",
    };
    return accepted.count(error.message()) > 0;
}

std::optional<Bytes> written(const TaggedFile& file, ByteView original,
                             const SaveOptions& options) {
    try {
        return file.write(original, options);
    } catch (const VellumarkError& error) {
        if (isAcceptedRefusal(error)) return std::nullopt;
        fuzz::fail("write refused a file it read: " + error.message());
    } catch (const std::exception& error) {
        fuzz::fail(std::string("write threw: ") + error.what());
    }
}

// The file as the facade leaves it after an in-place save.
Bytes patched(ByteView original, const ID3::Patch& patch) {
    fuzz::check(patch.head.size() <= original.size(), "patch head longer than the file");
    Bytes out(original.begin(), original.end());
    std::copy(patch.head.begin(), patch.head.end(), out.begin());
    if (patch.v1) {
        const auto& [offset, bytes] = *patch.v1;
        fuzz::check(offset >= 0 && static_cast<std::size_t>(offset) <= out.size(),
                    "trailer offset outside the file");
        out.resize(static_cast<std::size_t>(offset));
        append(out, bytes);
    }
    return out;
}

void checkReread(const TaggedFile& file, ByteView bytes, const char* path) {
    const char* name = file.format == AudioFormat::mp4 ? "x.m4a" : "x.mp3";
    std::optional<TaggedFile> reread;
    if (!fuzz::acceptingVellumarkErrors([&] { reread = TaggedFile::read(bytes, name); }))
        fuzz::fail(std::string(path) + ": the written file does not read");
    fuzz::check(reread->format == file.format, std::string(path) + ": format changed");
    const bool mp4 = file.format == AudioFormat::mp4;
    const Tags expected =
        mp4 ? expectedMP4(file, bytes, reread->duration) : expectedID3(file, reread->duration);
    const std::string diff = difference(expected, reread->tags, mp4);
    if (!diff.empty()) fuzz::fail(std::string(path) + ": " + diff);
    if (mp4) fuzz::check(reread->duration == file.duration, "mp4: duration changed");
}

// Edits as the application makes them, chosen by the input's length so that the fuzzer can
// reach each: every text moves to the next field (so each field meets texts read for another,
// such as a comment with U+0000 as a title or a long title as a URL) and chapters get
// addresses; the ID3v1 switch flips; the title grows or shrinks by up to 63 characters, which
// moves an MP4 movie atom's end by as many bytes (into a free atom, out of it, or the media
// data with it).
SaveOptions edit(TaggedFile& file, std::size_t choice) {
    SaveOptions options;
    Tags& tags = file.tags;
    if (choice & 1) {
        std::string carried = tags.*Tags::textKeys.back();
        for (Tags::TextKey key : Tags::textKeys) std::swap(carried, tags.*key);
        for (ChapterMark& mark : tags.chapters) mark.url = mark.title;
    }
    if ((choice & 2) && file.id3) options.writeV1 = !file.id3->hasV1;
    if (choice & 4) {
        const std::size_t change = (choice >> 4) % 64;
        if (choice & 8) {
            const std::size_t length = text::scalars(tags.title).size();
            tags.title = text::prefixScalars(tags.title, length - std::min(length, change));
        } else {
            tags.title.append(change, 'x');
        }
    }
    return options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView data = fuzz::view(bytes, size);
    std::optional<TaggedFile> file;
    // Content decides: MP4 containers go to the MP4 reader, everything else to the ID3 reader.
    if (!fuzz::acceptingVellumarkErrors([&] { file = TaggedFile::read(data, "x.mp3"); })) return 0;
    const SaveOptions options = edit(*file, size);

    if (const auto rewritten = written(*file, data, options)) {
        checkReread(*file, *rewritten, "rewrite");
        if (file->format == AudioFormat::mp4) checkMediaKept(data, *rewritten);
    }

    if (file->format == AudioFormat::mp3) {
        std::optional<ID3::Patch> patch;
        try {
            patch = ID3::inPlacePatch(*file, data, options);
        } catch (const std::exception& error) {
            fuzz::fail(std::string("inPlacePatch threw: ") + error.what());
        }
        if (patch) {
            fuzz::check(patch->head.size() == static_cast<std::size_t>(file->id3->tagRegion),
                        "patch head differs from the tag region");
            checkReread(*file, patched(data, *patch), "in place");
        }
    }
    return 0;
}
