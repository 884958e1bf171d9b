#pragma once

#include "base/bytes.h"
#include "records/artwork.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace vellumark {

// Decodes any image the desktop can read (Qt's image plugins, and HEIC/HEIF through libheif).
// With `maxSide`, large images come back scaled to fit it, decoded at that size where the
// format allows, so a huge photo costs little. A null image when the bytes are no image.
QImage decodeCoverImage(ByteView bytes, int maxSide = 0);

// A square thumbnail of `side` pixels: decoded just large enough to fill the square (at that
// size where the format allows), then cropped in the middle. A null image when no image.
QImage decodeThumbnail(ByteView bytes, int side);

// The full pixel size of an image without decoding its pixels where the format allows; an
// empty size when the bytes are no image.
QSize coverPixelSize(ByteView bytes);

// What becomes of bytes offered as a cover: JPEG and PNG are kept as they are; any other
// image is re-encoded as JPEG at quality 90; absent (keep the old cover) for no image.
std::optional<Artwork> coverFromBytes(Bytes bytes);

// "3000×3000 JPEG", with " · not square" or " · under 1400 px" where they apply; empty when
// there is no cover or it is no image.
QString coverNote(QSize pixelSize, const std::string& mime);

} // namespace vellumark
