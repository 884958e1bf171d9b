/*
 * Template documents pass through memory whole: loading decodes one bounded read, and saving
 * finishes encoding before the replacement begins.
 */
#include "template/template_file.h"

#include "io/bounded_input.h"
#include "io/file_pieces.h"
#include "io/safe_replace.h"

namespace vellumark {

Template loadTemplate(const std::filesystem::path& path) {
    return Template::decode(readInput(path.string(), maxTemplateSize));
}

void saveTemplate(const Template& made, const std::filesystem::path& path) {
    FilePieces document;
    document.add(made.encoded());
    // The one piece carries its own bytes, so -1 is passed where a source descriptor would go.
    replaceFile(path, [&](int fd) { writePieces(fd, document, -1); });
}

} // namespace vellumark
