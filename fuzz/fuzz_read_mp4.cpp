// Any bytes read as an MP4, through the facade with an M4A name and straight through the MP4
// reader (so inputs without "ftyp" still reach the atom walk). Besides not crashing, parsing
// the movie atom and serialising it must never grow it and must reach a fixed point: the
// writer serialises a parsed tree on every save. The second round may still drop the
// version-and-flags prefix of a "meta" atom that has no children left (its 4 content bytes
// are too short for the prefix rule), so stability is checked from the second round on.
#include "fuzz_support.h"
#include "mp4/mp4.h"

using namespace vellumark;

namespace {

void checkMP4(const TaggedFile& file) {
    fuzz::check(file.format == AudioFormat::mp4 && file.mp4 && !file.id3, "not an mp4 record");
    fuzz::check(file.tags.url.empty(), "url read from an MP4 file");
    fuzz::check(!file.mp4->hasQuickTimeChapters || !file.tags.chapters.empty(),
                "QuickTime chapter flag without chapters");
    fuzz::checkTags(file.tags, file.duration);
}

Bytes reserialized(ByteView moov) {
    return MP4::parse(moov, "moov", 8, moov.size(), false)->serialized();
}

void checkMovieFixedPoint(ByteView data) {
    const auto entry = MP4::firstTopLevel(data, "moov");
    if (!entry) return;
    const auto start = static_cast<std::size_t>(MP4::contentStart(data, *entry));
    const auto end = static_cast<std::size_t>(entry->start + entry->size);
    const Bytes once = MP4::parse(data, "moov", start, end, false)->serialized();
    fuzz::check(once.size() <= end - static_cast<std::size_t>(entry->start),
                "serialised movie atom grew");
    const Bytes twice = reserialized(once);
    fuzz::check(twice.size() <= once.size(), "reserialised movie atom grew");
    fuzz::check(reserialized(twice) == twice, "movie atom is not stable under parse and serialise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView data = fuzz::view(bytes, size);
    fuzz::acceptingVellumarkErrors([&] {
        const TaggedFile file = TaggedFile::read(data, "x.m4a");
        fuzz::check(MP4::looksLikeMP4(data), "a non-MP4 named .m4a was read");
        checkMP4(file);
    });
    fuzz::acceptingVellumarkErrors([&] { checkMP4(MP4::read(data)); });
    fuzz::acceptingVellumarkErrors([&] { checkMovieFixedPoint(data); });
    return 0;
}
