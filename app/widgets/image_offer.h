#pragma once

#include "base/bytes.h"

#include <QString>
#include <cstddef>
#include <functional>

class QMimeData;

namespace vellumark {

// Pictures larger than this are turned away before they are read, as the command line does.
constexpr std::size_t maxPictureBytes = std::size_t{64} << 20;

// The whole file, or no bytes when it cannot be read or is larger than maxPictureBytes.
Bytes readPictureFile(const QString& path);

// What a drop offers as a picture: the first item only, a local file's bytes or the image
// data itself. Empty when the drop holds neither. The returned function may run on any
// thread; it reads nothing until called.
std::function<Bytes()> droppedPictureBytes(const QMimeData& mime);

// The name filter of open panels for pictures.
QString pictureFileFilter();

} // namespace vellumark
