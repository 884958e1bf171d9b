/*
 * Reads an audio file's metadata by choosing between the MP4 and the ID3 reader. Opening by path
 * adds the steps around the parse: settling an interrupted save, detecting a file that changes
 * meanwhile, stamping the record and sharing its cover. Reading from memory wraps the bytes as a
 * source and joins the same choice of reader.
 */
#include "tagged_file/tagged_file.h"

#include "base/text.h"
#include "id3/id3.h"
#include "io/file_source.h"
#include "mp4/mp4.h"
#include "records/vellumark_error.h"

namespace vellumark {

namespace {

constexpr const char* changedWhileRead =
    "The file changed on disk while it was being read. Open it again when it has settled.";

bool hasMP4Extension(std::string_view fileName) {
    const std::string lower = text::lowercased(fileName);
    const std::string_view name = lower;
    return name.ends_with(".m4a") || name.ends_with(".m4b") || name.ends_with(".mp4");
}

} // namespace

TaggedFile TaggedFile::open(const std::filesystem::path& path, ReadFor use, CoverPool* covers,
                            const RecoveryNote& noteRecovery, const LockWait& wait) {
    // Has to come before the file is opened, since settling may change the very bytes that are
    // about to be read.
    settleInterruptedSave(path, noteRecovery, TellIgnored::yes, wait);
    // With a pool the cover may point into what was read, since only the pool's copy is kept.
    FileSource file(path, use == ReadFor::oneLook || covers);
    TaggedFile tagged;
    try {
        tagged = read(file, path.filename().string());
    } catch (...) {
        // Bytes missing under the reader look like a broken file; the truth is simpler.
        if (file.changedWhileRead()) throw VellumarkError(changedWhileRead);
        // The file held still, so the reader's own error is the right one to pass on.
        throw;
    }
    // Checked after a successful parse too, because a mix of old and new bytes can still parse.
    if (file.changedWhileRead()) throw VellumarkError(changedWhileRead);
    tagged.readFrom = file.stamp();
    // Swaps the cover's bytes for the pool's and keeps its media type; for oneLook the pool is
    // left alone.
    if (use == ReadFor::keeping && covers)
        if (auto& artwork = tagged.tags.artwork)
            artwork = Artwork(covers->share(artwork->bytes()), artwork->mime);
    return tagged;
}

TaggedFile TaggedFile::read(ByteView data, std::string_view fileName,
                            const std::shared_ptr<const void>& owner) {
    MemorySource source(data, owner);
    return read(source, fileName);
}

TaggedFile TaggedFile::read(ByteSource& data, std::string_view fileName) {
    // Content decides before the name does: MP4 data in a file called "ep.mp3" still goes to the
    // MP4 reader.
    if (MP4::looksLikeMP4(data.read(0, 12).bytes)) return MP4::read(data);
    // Without this, such a file would fall through to the ID3 reader.
    if (hasMP4Extension(fileName))
        throw VellumarkError("This file is named like an M4A but is not an MP4 container.");
    return ID3::read(data);
}

} // namespace vellumark
