#include "tagged_file/tagged_file.h"

#include "base/text.h"
#include "id3/id3.h"
#include "io/mapped_file.h"
#include "mp4/mp4.h"
#include "records/vellumark_error.h"

namespace vellumark {

namespace {

bool hasMP4Extension(std::string_view fileName) {
    const std::string lower = text::lowercased(fileName);
    const std::string_view name = lower;
    return name.ends_with(".m4a") || name.ends_with(".m4b") || name.ends_with(".mp4");
}

} // namespace

TaggedFile TaggedFile::open(const std::filesystem::path& path, ReadFor use, CoverPool* covers,
                            const RecoveryNote& noteRecovery) {
    if (const std::optional<Recovery> recovered = recoverInterruptedSave(path))
        if (noteRecovery) noteRecovery(recoveryNote(*recovered));
    auto file = std::make_shared<const MappedFile>(path);
    if (use == ReadFor::oneLook || !covers)
        return read(file->bytes(), path.filename().string(),
                    use == ReadFor::oneLook ? file : nullptr);

    // The read points into the file, and only the cover outlives it: it is taken from the
    // pool, so equal covers are held once and nothing keeps the file mapped.
    TaggedFile tagged = read(file->bytes(), path.filename().string(), file);
    if (auto& artwork = tagged.tags.artwork)
        artwork = Artwork(covers->share(artwork->bytes()), artwork->mime);
    return tagged;
}

TaggedFile TaggedFile::read(ByteView data, std::string_view fileName,
                            const std::shared_ptr<const void>& owner) {
    if (MP4::looksLikeMP4(data)) return MP4::read(data, owner);
    if (hasMP4Extension(fileName))
        throw VellumarkError("This file is named like an M4A but is not an MP4 container.");
    return ID3::read(data, owner);
}

} // namespace vellumark
