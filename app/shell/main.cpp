// vellumark [FILE...]: the desktop program. A launch while one is running hands its files to
// the running one and exits.
#include "shell/program.h"

int main(int argc, char** argv) {
    return vellumark::runProgram(argc, argv);
}
