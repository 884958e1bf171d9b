// Any bytes read as a chapter file, detected and in one named format. A list that reads must be
// in order and within the limits; written in every format it must read back in that format with
// the same number of chapters at the same starts, and a second trip must change nothing.
#include "chapters/chapter_list.h"
#include "chapters/chapter_times.h"
#include "fuzz_support.h"

using namespace vellumark;

namespace {

std::string_view asText(const std::uint8_t* bytes, std::size_t size) {
    return size ? std::string_view(reinterpret_cast<const char*>(bytes), size) : std::string_view();
}

// A CUE sheet counts in frames of 1/75 s, so its starts move to the nearest frame.
bool sameStart(std::int64_t read, std::int64_t written, ChapterFormat format) {
    const std::int64_t halfFrame = format == ChapterFormat::cue ? 7 : 0;
    return read >= written - halfFrame && read <= written + halfFrame;
}

void checkList(const Chapters& chapters) {
    fuzz::check(chapters.size() <= 10'000, "more chapters than the limit");
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const ChapterMark& mark = chapters[i];
        fuzz::check(i == 0 ? mark.start == 0 : mark.start >= chapters[i - 1].start,
                    "chapters out of order");
        fuzz::check(mark.start <= ChapterList::maxMillis, "a start beyond the largest time");
        fuzz::check(!mark.end || *mark.end >= mark.start, "an end before its start");
        fuzz::check(fuzz::isValidUTF8(mark.title), "a title is not valid UTF-8");
        fuzz::check(!mark.url || fuzz::isValidUTF8(*mark.url), "a link is not valid UTF-8");
    }
}

// What `format` reads back of its own writing of `chapters`; a writer must never write what its
// reader refuses.
Chapters trip(const Chapters& chapters, const ChapterFormatInfo& info) {
    const std::string text = ChapterList::render(chapters, info.format, "episode.mp3");
    Chapters read;
    if (!fuzz::acceptingVellumarkErrors(
            [&] { read = ChapterList::parse(text, info.format).chapters; }))
        fuzz::fail(std::string(info.name) + " does not read its own writing: " + text);
    return read;
}

void checkRoundTrips(const Chapters& chapters) {
    for (const ChapterFormatInfo& info : chapterFormats()) {
        const Chapters once = trip(chapters, info);
        const std::string name(info.name);
        fuzz::check(once.size() == chapters.size(), name + " lost or gained chapters");
        for (std::size_t i = 0; i < once.size(); ++i)
            fuzz::check(sameStart(once[i].start, chapters[i].start, info.format),
                        name + " moved a chapter");
        fuzz::check(trip(once, info) == once, name + " changed a list on its second trip");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text = asText(bytes, size);
    const auto formats = chapterFormats();
    const std::optional<ChapterFormat> named = formats[size % formats.size()].format;
    for (const std::optional<ChapterFormat> format : {std::optional<ChapterFormat>(), named}) {
        std::optional<ChapterList::Parsed> read;
        fuzz::acceptingVellumarkErrors([&] { read = ChapterList::parse(text, format, "x.txt"); });
        if (!read) continue;
        checkList(read->chapters);
        checkRoundTrips(read->chapters);
    }
    return 0;
}
