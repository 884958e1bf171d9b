// Any bytes read as an MP3: through the facade with an MP3 name (which hands MP4 content to
// the MP4 reader) and straight through the ID3 reader, which must never fail.
#include "fuzz_support.h"
#include "id3/id3.h"

using namespace vellumark;

namespace {

void checkMP3(const TaggedFile& file, ByteView data) {
    fuzz::check(file.format == AudioFormat::mp3 && file.id3 && !file.mp4, "not an mp3 record");
    const ID3State& state = *file.id3;
    fuzz::check(state.tagRegion >= 0 && static_cast<std::size_t>(state.tagRegion) <= data.size(),
                "tag region outside the file");
    fuzz::check((state.major == 0) == (state.tagRegion == 0), "tag region without a tag");
    fuzz::check(!state.hasV1 || data.size() - static_cast<std::size_t>(state.tagRegion) >= 128,
                "ID3v1 trailer inside the tag region");
    for (const RawFrame& frame : state.rawFrames)
        fuzz::check(frame.id.size() == 4 && frame.flags.size() == 2, "malformed kept frame");
    fuzz::checkTags(file.tags, file.duration);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView data = fuzz::view(bytes, size);
    fuzz::acceptingVellumarkErrors([&] {
        const TaggedFile file = TaggedFile::read(data, "x.mp3");
        if (file.format == AudioFormat::mp3) checkMP3(file, data);
    });
    try {
        checkMP3(ID3::read(data), data);
    } catch (const std::exception& error) {
        fuzz::fail(std::string("ID3::read threw: ") + error.what());
    }
    return 0;
}
