#include "decoding.h"

#include "records/vellumark_error.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>

namespace vellumark::Audio {

namespace {

// A program in the build tree takes the module built there; an installed one only the
// installed module, never one from wherever it happens to be run.
std::string modulePath() {
    namespace fs = std::filesystem;
    std::error_code unknown;
    const fs::path program = fs::read_symlink("/proc/self/exe", unknown);
    const fs::path buildTree = VELLUMARK_AUDIO_BUILD_TREE;
    const bool inBuildTree =
        std::mismatch(buildTree.begin(), buildTree.end(), program.begin(), program.end()).first ==
        buildTree.end();
    return inBuildTree ? VELLUMARK_AUDIO_MODULE_BUILT : VELLUMARK_AUDIO_MODULE_INSTALLED;
}

const Decoding* load() {
    const std::string path = modulePath();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = ::dlerror();
        throw VellumarkError("Cannot decode audio: the audio module (" + path +
                             ") does not load: " + (reason ? reason : "unknown reason") + ".");
    }
    using Entry = const Decoding* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "vellumarkAudioDecoding"));
    if (!entry)
        throw VellumarkError("Cannot decode audio: " + path + " is not Vellumark's audio module.");
    return entry();
}

} // namespace

const Decoding& decoding() {
    static const Decoding* functions = load(); // a failed load is tried again next time
    return *functions;
}

} // namespace vellumark::Audio
