#pragma once

// Builds MP4 atoms byte by byte for tests, with its own byte writers: a fault in the core's
// writers must not hide in the expected bytes too.

#include "base/bytes.h"
#include "test_support.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumark::test::mp4 {

inline Bytes be16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}
inline Bytes be32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}
inline Bytes be64(std::uint64_t value) {
    return concat(
        {be32(static_cast<std::uint32_t>(value >> 32)), be32(static_cast<std::uint32_t>(value))});
}

// Types are given as bytes so that "\xA9nam" is the one byte 0xA9 followed by "nam".
inline Bytes atom(std::string_view type, const Bytes& content) {
    return concat({be32(static_cast<std::uint32_t>(8 + content.size())), bytesOf(type), content});
}

// The same atom with a 16-byte header (size field 1 and a 64-bit size).
inline Bytes largeAtom(std::string_view type, const Bytes& content) {
    return concat({be32(1), bytesOf(type), be64(16 + content.size()), content});
}

inline Bytes container(std::string_view type, std::initializer_list<Bytes> children) {
    return atom(type, concat(children));
}

inline Bytes data(std::uint32_t dataType, const Bytes& value) {
    return atom("data", concat({be32(dataType), be32(0), value}));
}

inline Bytes item(std::string_view type, std::uint32_t dataType, const Bytes& value) {
    return atom(type, data(dataType, value));
}

inline Bytes textItem(std::string_view type, std::string_view text) {
    return item(type, 1, bytesOf(text));
}

// A version 0 movie header; a version 1 one when `version` is 1.
inline Bytes mvhd(std::uint32_t scale, std::uint64_t duration, int version = 0) {
    if (version == 1)
        return atom("mvhd", concat({be32(0x01000000), be64(0), be64(0), be32(scale), be64(duration),
                                    Bytes(80, 0)}));
    return atom("mvhd", concat({be32(0), be32(0), be32(0), be32(scale),
                                be32(static_cast<std::uint32_t>(duration)), Bytes(80, 0)}));
}

// "udta" > "meta" (with version and flags) > "hdlr" + "ilst" holding the given items.
inline Bytes metadata(std::initializer_list<Bytes> items, std::initializer_list<Bytes> more = {}) {
    Bytes hdlr = atom("hdlr", concat({be32(0), be32(0), bytesOf("mdirappl"), Bytes(9, 0)}));
    Bytes meta = atom("meta", concat({be32(0), hdlr, container("ilst", items)}));
    return atom("udta", concat({meta, concat(more)}));
}

inline Bytes ftyp() {
    return atom("ftyp", concat({bytesOf("M4A "), be32(0), bytesOf("M4A isom")}));
}

inline Bytes movie(std::initializer_list<Bytes> children) {
    return container("moov", children);
}

// ftyp, then the movie, then a small media data atom.
inline Bytes file(const Bytes& moov) {
    return concat({ftyp(), moov, atom("mdat", Bytes(16, 0xEE))});
}

inline Bytes chpl(std::vector<std::pair<std::uint64_t, std::string>> entries) {
    Bytes payload = {1, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(entries.size())};
    for (auto& [start, title] : entries)
        payload = concat(
            {payload, be64(start), {static_cast<std::uint8_t>(title.size())}, bytesOf(title)});
    return atom("chpl", payload);
}

// --- QuickTime chapter tracks ---

inline Bytes tkhd(std::uint32_t id) {
    return atom("tkhd", concat({be32(0), be32(0), be32(0), be32(id), Bytes(68, 0)}));
}
inline Bytes mdhd(std::uint32_t scale) {
    return atom("mdhd", concat({be32(0), be32(0), be32(0), be32(scale), be32(0), be32(0)}));
}
inline Bytes table(std::string_view type, std::uint32_t count, const Bytes& entries) {
    return atom(type, concat({be32(0), be32(count), entries}));
}
inline Bytes stts(std::vector<std::pair<std::uint32_t, std::uint32_t>> runs) {
    Bytes entries;
    for (auto [count, duration] : runs) entries = concat({entries, be32(count), be32(duration)});
    return table("stts", static_cast<std::uint32_t>(runs.size()), entries);
}
inline Bytes stsz(std::uint32_t common, std::uint32_t count,
                  std::vector<std::uint32_t> sizes = {}) {
    Bytes entries;
    for (auto size : sizes) entries = concat({entries, be32(size)});
    return atom("stsz", concat({be32(0), be32(common), be32(count), entries}));
}
inline Bytes stsc(std::vector<std::pair<std::uint32_t, std::uint32_t>> runs) {
    Bytes entries;
    for (auto [first, perChunk] : runs)
        entries = concat({entries, be32(first), be32(perChunk), be32(1)});
    return table("stsc", static_cast<std::uint32_t>(runs.size()), entries);
}
inline Bytes stco(std::vector<std::uint32_t> offsets) {
    Bytes entries;
    for (auto offset : offsets) entries = concat({entries, be32(offset)});
    return table("stco", static_cast<std::uint32_t>(offsets.size()), entries);
}
inline Bytes co64(std::vector<std::uint64_t> offsets) {
    Bytes entries;
    for (auto offset : offsets) entries = concat({entries, be64(offset)});
    return table("co64", static_cast<std::uint32_t>(offsets.size()), entries);
}

inline Bytes track(std::uint32_t id, std::uint32_t scale, const Bytes& sampleTable,
                   const Bytes& tref = {}) {
    return container("trak", {tkhd(id), tref,
                              container("mdia", {mdhd(scale), container("minf", {sampleTable})})});
}

// A media handler of `type` ("soun", "text", "vide") without a name.
inline Bytes hdlr(std::string_view type) {
    return atom("hdlr", concat({be32(0), be32(0), bytesOf(type), Bytes(12, 0), Bytes{0}}));
}

// A track with a media handler: what tells a chapter image track ("vide") from a text track.
inline Bytes handledTrack(std::uint32_t id, std::string_view handler, const Bytes& sampleTable,
                          const Bytes& tref = {}) {
    return container(
        "trak", {tkhd(id), tref,
                 container("mdia", {mdhd(1000), hdlr(handler), container("minf", {sampleTable})})});
}

// A text sample: 16-bit length and the text bytes.
inline Bytes sample(const Bytes& text) {
    return concat({be16(static_cast<std::uint16_t>(text.size())), text});
}

// Where "mdat" content starts in the files below.
inline std::uint32_t mediaStart() {
    return static_cast<std::uint32_t>(ftyp().size() + 8);
}

// ftyp, "mdat" with `media`, then a movie whose audio track (id 1) refers to text track 2 with
// the given sample table. `more` joins the movie after the tracks.
inline Bytes textTrackFile(const Bytes& media, const Bytes& sampleTable, std::uint32_t scale = 1000,
                           std::initializer_list<Bytes> more = {}) {
    Bytes audio = track(1, 44100, container("stbl", {stts({}), stsz(0, 0), stsc({}), stco({})}),
                        container("tref", {atom("chap", be32(2))}));
    Bytes moov = atom(
        "moov", concat({mvhd(1000, 100000), audio, track(2, scale, sampleTable), concat(more)}));
    return concat({ftyp(), atom("mdat", media), moov});
}

// One text sample per chapter, one chunk each, at the given times in units of `scale`
// (the first time is 0).
inline Bytes chapterTrackFile(std::vector<std::pair<std::uint32_t, Bytes>> chapters,
                              std::uint32_t scale = 1000, std::initializer_list<Bytes> more = {}) {
    Bytes media;
    std::vector<std::uint32_t> offsets, sizes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> times;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        offsets.push_back(static_cast<std::uint32_t>(mediaStart() + media.size()));
        const Bytes text = sample(chapters[i].second);
        sizes.push_back(static_cast<std::uint32_t>(text.size()));
        media = concat({media, text});
        const std::uint32_t next =
            i + 1 < chapters.size() ? chapters[i + 1].first : chapters[i].first + 1;
        times.push_back({1, next - chapters[i].first});
    }
    const auto count = static_cast<std::uint32_t>(chapters.size());
    return textTrackFile(
        media,
        container("stbl", {stts(times), stsz(0, count, sizes), stsc({{1, 1}}), stco(offsets)}),
        scale, more);
}

// --- Movie fragments ---

// "mvex" with a track extends atom and, when given, the whole length of a fragmented movie.
inline Bytes mvex(std::optional<std::uint64_t> duration = std::nullopt, int version = 0) {
    Bytes mehd;
    if (duration)
        mehd = atom("mehd", version == 1
                                ? concat({be32(0x01000000), be64(*duration)})
                                : concat({be32(0), be32(static_cast<std::uint32_t>(*duration))}));
    return container("mvex", {atom("trex", concat({be32(0), be32(1), Bytes(16, 0)})), mehd});
}

// A track fragment of track 1 as ffmpeg writes it: its header holds the absolute offset `base`
// (flag 0x000001), or without one counts from its "moof" (default-base-is-moof, 0x020000); then
// three defaults (duration, size, flags), a decode time and a run of one sample at
// `dataOffset` from that base.
inline Bytes traf(std::optional<std::uint64_t> base, std::uint32_t dataOffset = 100) {
    const Bytes defaults = concat({be32(1024), be32(100), be32(0x02000000)});
    const Bytes tfhd = base ? atom("tfhd", concat({be32(0x000039), be32(1), be64(*base), defaults}))
                            : atom("tfhd", concat({be32(0x020038), be32(1), defaults}));
    return container("traf", {tfhd, atom("tfdt", concat({be32(0x01000000), be64(0)})),
                              atom("trun", concat({be32(0x000001), be32(1), be32(dataOffset)}))});
}

inline Bytes moof(std::uint32_t sequence, std::initializer_list<Bytes> trafs,
                  bool largeHeader = false) {
    const Bytes content = concat({atom("mfhd", concat({be32(0), be32(sequence)})), concat(trafs)});
    return largeHeader ? largeAtom("moof", content) : atom("moof", content);
}

// A random access table of track 1 with one entry per offset: version 1 has 64-bit times and
// offsets and 1-byte numbers, version 0 32-bit ones and 4-byte numbers.
inline Bytes tfra(int version, std::vector<std::uint64_t> offsets) {
    Bytes entries;
    for (std::uint64_t offset : offsets)
        entries = concat({entries, version == 1
                                       ? concat({be64(0), be64(offset), Bytes{1, 1, 1}})
                                       : concat({be32(0), be32(static_cast<std::uint32_t>(offset)),
                                                 be32(1), be32(1), be32(1)})});
    return atom("tfra",
                concat({be32(version == 1 ? 0x01000000 : 0), be32(1), be32(version == 1 ? 0 : 0x3F),
                        be32(static_cast<std::uint32_t>(offsets.size())), entries}));
}

// "mfra" with the tables and the "mfro" that gives its size.
inline Bytes mfra(std::initializer_list<Bytes> tables) {
    const Bytes all = concat(tables);
    const auto size = static_cast<std::uint32_t>(8 + all.size() + 16);
    return atom("mfra", concat({all, atom("mfro", concat({be32(0), be32(size)}))}));
}

} // namespace vellumark::test::mp4
