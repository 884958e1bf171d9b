/*
 * Reads the input within the size limit, then judges its kind from the bytes alone, whatever the
 * path's extension.
 */
#include "io/picture_file.h"

#include "io/bounded_input.h"
#include "records/vellumark_error.h"

namespace vellumark {

Artwork readPictureFile(const std::string& path) {
    Bytes image = readInput(path, maxArtworkSize);
    if (imageKind(image) == ImageKind::none)
        throw VellumarkError(path + " is not a PNG or JPEG image.");
    return Artwork(std::move(image));
}

} // namespace vellumark
