/*
 * Finds the module that decodes audio and hands out its table of functions. The first call of
 * audioFunctions() runs load(), which tries the folder of the running program and then the
 * installed path. Later calls reuse the table found.
 */
#include "audio_functions.h"

#include "records/vellumark_error.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>

namespace vellumark::cli {

namespace {

const AudioFunctions* load() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string candidates[] = {
        (program.parent_path() / VELLUMARK_AUDIO_MODULE_NAME).string(),
        VELLUMARK_AUDIO_MODULE_PATH,
    };
    std::string reason;
    for (const std::string& path : candidates) {
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // Keeps the first path's error when both fail to load.
            if (reason.empty()) reason = ::dlerror();
            continue;
        }
        using Entry = const AudioFunctions* (*)();
        if (auto entry = reinterpret_cast<Entry>(::dlsym(module, "vellumarkAudioFunctions")))
            return entry();
        reason = path + " is not vellumark-cli's audio module";
    }
    throw VellumarkError("Cannot decode audio: the audio module of vellumark-cli (" +
                         std::string(VELLUMARK_AUDIO_MODULE_PATH) + ") does not load: " + reason +
                         ".");
}

} // namespace

const AudioFunctions& audioFunctions() {
    // A load that throws leaves the static unset, so the next call tries again.
    static const AudioFunctions* functions = load();
    return *functions;
}

} // namespace vellumark::cli
