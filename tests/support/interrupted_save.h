#pragma once

// In-place saves planned by hand, to leave a file as a crash at some moment of its save would:
// the journal beside it and some of the changes written.

#include "id3/id3.h"
#include "io/in_place_write.h"
#include "io/journal.h"
#include "mp4/mp4.h"
#include "tagged_file/tagged_file.h"
#include "tagged_file/tagged_file_in_place.h"
#include "test_support.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark::test {

// The file at a path as an in-place save of changed tags would leave it, and its journal.
struct PlannedSave {
    Bytes before, after;
    InPlaceEdit edit;
    Journal journal;
};

inline PlannedSave planSave(const std::filesystem::path& path,
                            const std::function<void(Tags&)>& change) {
    PlannedSave planned;
    planned.before = readFile(path);
    TaggedFile file = TaggedFile::read(planned.before, path.filename().string());
    change(file.tags);
    const auto patch = ID3::inPlacePatch(file, planned.before);
    const FilePieces pieces =
        patch ? patchPieces(*patch, planned.before.size()) : MP4::writePieces(file, planned.before);
    const auto edit = inPlaceEdit(pieces, planned.before);
    if (!edit) throw std::logic_error("this change cannot be saved in place");
    planned.after = pieces.flatten(planned.before);
    planned.edit = *edit;
    struct stat status {};
    ::stat(path.c_str(), &status);
    planned.journal = undoJournal(status, planned.before, planned.edit);
    return planned;
}

// Writes the first `count` changes of the edit, and the new length when all are written.
inline void applyChanges(const std::filesystem::path& path, const InPlaceEdit& edit,
                         std::size_t count) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& change = edit.changes[i];
        ASSERT_EQ(::pwrite(fd, change.bytes.data(), change.bytes.size(),
                           static_cast<off_t>(change.offset)),
                  static_cast<ssize_t>(change.bytes.size()));
    }
    if (count == edit.changes.size()) {
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(edit.newSize)), 0);
    }
    ::close(fd);
}

// Puts `record` where the journal of `file` lies, as a save would: mode 0600, owned by us.
inline void plantJournal(const std::filesystem::path& file, ByteView record) {
    const std::filesystem::path journal = journalPathFor(file);
    writeFile(journal, record);
    ::chmod(journal.c_str(), 0600);
}

// Leaves the file at `path` as a title change killed after its first write; returns the bytes
// it had before, which the next open puts back.
inline Bytes plantInterruptedSave(const std::filesystem::path& path) {
    const PlannedSave planned = planSave(path, [](Tags& tags) { tags.title = "Interrupted"; });
    plantJournal(path, planned.journal.encoded());
    applyChanges(path, planned.edit, 1);
    return planned.before;
}

} // namespace vellumark::test
