/*
 * Loads a template by decoding a mapped file, and saves one by encoding it before replaceFile is
 * called, so an encoding error leaves the target untouched.
 */
#include "template_file.h"

#include "model/file_io.h"
#include "model/file_pieces.h"
#include "model/safe_replace.h"

namespace vellumark::cli {

Template loadTemplate(const std::string& path) {
    const MappedFile file(path);
    return Template::decode(file.bytes());
}

void saveTemplate(const Template& made, const std::string& path) {
    FilePieces document;
    document.add(made.encoded());
    replaceFile(path, [&](int fd) { writePieces(fd, document, -1); });
}

} // namespace vellumark::cli
