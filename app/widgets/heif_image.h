#pragma once

#include "base/bytes.h"

#include <QImage>
#include <QSize>

namespace vellumark {

// HEIC/HEIF (and AVIF) pictures, which Qt has no reader for, through libheif. The library is
// opened the first time such a picture is met: with the video decoders it loads it costs every
// start of the program about 10 ms otherwise, and most podcasters never offer one.

// Whether the bytes start as a HEIF file does (an "ftyp" box naming a HEIF brand), told
// without opening the library.
bool looksLikeHeif(ByteView bytes);

// The primary image, decoded; null when it cannot be (or libheif is not installed).
QImage decodeHeif(ByteView bytes);

// The primary image's size without decoding it; empty when there is none.
QSize heifPixelSize(ByteView bytes);

} // namespace vellumark
