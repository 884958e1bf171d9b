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

TaggedFile TaggedFile::open(const std::filesystem::path& path, ReadFor use,
                            const RecoveryNote& noteRecovery) {
    if (const std::optional<Recovery> recovered = recoverInterruptedSave(path))
        if (noteRecovery) noteRecovery(recoveryNote(*recovered));
    auto file = std::make_shared<const MappedFile>(path);
    const std::shared_ptr<const void> owner = use == ReadFor::oneLook ? file : nullptr;
    return read(file->bytes(), path.filename().string(), owner);
}

TaggedFile TaggedFile::read(ByteView data, std::string_view fileName,
                            const std::shared_ptr<const void>& owner) {
    if (MP4::looksLikeMP4(data)) return MP4::read(data, owner);
    if (hasMP4Extension(fileName))
        throw VellumarkError("This file is named like an M4A but is not an MP4 container.");
    return ID3::read(data, owner);
}

} // namespace vellumark
