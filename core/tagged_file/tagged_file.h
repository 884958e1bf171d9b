#pragma once

#include "base/bytes.h"
#include "id3/id3_state.h"
#include "io/byte_source.h"
#include "io/cover_pool.h"
#include "io/file_lock.h"
#include "io/file_pieces.h"
#include "io/file_stamp.h"
#include "io/journal.h"
#include "mp4/mp4_state.h"
#include "records/audio_format.h"
#include "records/tags.h"
#include "tagged_file/save_options.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vellumark {

// How long the record of a read may live, which decides whether its cover is copied.
enum class ReadFor {
    // The record outlives the read (an open episode): the cover is copied out of what was
    // read, or shared with an equal one held already when a CoverPool is given.
    keeping,
    // The record is used and dropped right away (one command's output): the cover stays in
    // the buffer the file was read into, which lives as long as the record and holds the
    // whole tag or movie atom around it.
    oneLook,
};

// One audio file's metadata as read, with what its format's writer needs to save it back.
struct TaggedFile {
    AudioFormat format = AudioFormat::mp3;
    Tags tags;
    std::optional<std::int64_t> duration; // milliseconds
    std::optional<ID3State> id3;
    std::optional<MP4State> mp4;
    // How the file was when open() read it; a save refuses a file that changed since.
    std::optional<FileStamp> readFrom;

    // Reads the complete bytes of a file; `fileName` is used only for its extension. With an
    // `owner` that keeps `data` alive, the cover points into `data` instead of a copy.
    static TaggedFile read(ByteView data, std::string_view fileName,
                           const std::shared_ptr<const void>& owner = {});
    // The same on a file's bytes as a source gives them; the cover points into a piece of the
    // source when the piece comes with an owner.
    static TaggedFile read(ByteSource& data, std::string_view fileName);
    // Reads the parts of the file at `path` that the readers look at and parses them; the
    // name's last component picks the reader.
    // A save of the file that was interrupted is settled first, and `noteRecovery` told; that
    // waits for a save of the file in another process as `wait` says.
    // Throws std::system_error for file-system failures and VellumarkError for broken files,
    // and for a file cut short while it was read.
    static TaggedFile open(const std::filesystem::path& path, ReadFor use = ReadFor::keeping,
                           CoverPool* covers = nullptr, const RecoveryNote& noteRecovery = {},
                           const LockWait& wait = {});

    // The complete new bytes of the file whose current bytes are `original`; nothing is written.
    Bytes write(ByteView original, const SaveOptions& options = {}) const;
    // Writes the metadata into the file at `to`, with what `options` asks beyond the tags. When
    // every byte of the old file that the new one keeps stays at its offset (an MP3 tag that fits
    // its old region, an MP4 movie atom that fits beside its free atom or ends the file), only the
    // changed bytes are written, in place under a journal that a later open uses to undo the save
    // after a crash; anything else is written to a hidden temporary file that replaces the target.
    // Like open(), it first settles an interrupted save and tells `noteRecovery`. The save takes
    // the file's lock first, waiting for another program as `wait` says. Refuses with a
    // VellumarkError when the file no longer matches what was read (its `readFrom` when it was
    // opened; its tag region otherwise), and when it has other names (hard links) that writing it
    // anew would part from it; file-system failures throw SaveFailure, whose text names the step
    // and the place. `progress` follows the save and can stop it (an in-place save, too quick to
    // need more, only before it starts): SaveCancelled is thrown and the file is left exactly as it
    // was.
    void save(const std::filesystem::path& to, const SaveOptions& options = {},
              const SaveProgress& progress = {}, const RecoveryNote& noteRecovery = {},
              const LockWait& wait = {}) const;

    // The same metadata, however and whenever it was read.
    bool operator==(const TaggedFile& other) const {
        return format == other.format && tags == other.tags && duration == other.duration &&
               id3 == other.id3 && mp4 == other.mp4;
    }
};

} // namespace vellumark
