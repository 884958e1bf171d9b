// vellumark [FILE...]: the desktop program. A launch while one is running hands its files to
// the running one and exits.
#include "shell/program.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before any window or hand-over, so scripts and packagers can ask without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(VELLUMARK_VERSION);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs("Usage: vellumark [FILE...]\n"
                   "Edits the tags, cover and chapters of podcast episodes (MP3, M4A, M4B) and\n"
                   "imports templates (.podcasttemplate) given as FILE.\n"
                   "\n"
                   "Options:\n"
                   "  --help     Print this help and exit\n"
                   "  --version  Print the version and exit\n",
                   stdout);
        return 0;
    }
    return vellumark::runProgram(argc, argv);
}
