#pragma once

#include "records/artwork.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vellumark::cli {

// Label and value pairs printed for people, one per line.
using Lines = std::vector<std::pair<std::string, std::string>>;

// "Label:" padded to one column so the values line up; lines inside a value are indented to
// the same column.
void printLines(std::ostream& out, const Lines& lines);

// "image/png, 1234 bytes".
std::string artworkText(const Artwork& artwork);

// After a chapter in a listing: the chapter has a picture.
inline const std::string pictureMark = "[picture]";

} // namespace vellumark::cli
