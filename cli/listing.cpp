/*
 * Lays out labelled values in two columns for the terminal and describes a picture in a few words.
 */
#include "listing.h"

#include <algorithm>

namespace vellumark::cli {

void printLines(std::ostream& out, const Lines& lines) {
    std::size_t width = 0;
    // The width includes the colon: with Title and Year it is 6, so both values start after 7
    // characters.
    for (const auto& [label, value] : lines) width = std::max(width, label.size() + 1);
    const std::string indent(width + 1, ' ');

    for (const auto& [label, value] : lines) {
        out << label << ':' << std::string(width - label.size(), ' ');
        for (char c : value) {
            out << c;
            if (c == '\n') out << indent;
        }
        out << '\n';
    }
}

std::string artworkText(const Artwork& artwork) {
    return artwork.mime + ", " + std::to_string(artwork.bytes().size()) + " bytes";
}

} // namespace vellumark::cli
