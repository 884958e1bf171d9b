#pragma once

#include "records/artwork.h"

#include <string>

namespace vellumark {

// The PNG or JPEG file at `path` ("-" reads standard input) as a picture, taken as it is and
// read up to maxArtworkSize. Throws std::system_error when it cannot be read (what() starts
// with the path, as readInput's does) and VellumarkError ("PATH is not a PNG or JPEG image.")
// when it holds something else.
Artwork readPictureFile(const std::string& path);

} // namespace vellumark
