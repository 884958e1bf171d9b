// Saving a title edit into a big MP4 file. The file is made by bench/save_mp4_big.sh, which
// passes its path in VELLUMARK_BENCH_M4B and compares the time with copying the file; without
// that variable the benchmark is not registered.
#include "tagged_file/tagged_file.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace vellumark;
namespace fs = std::filesystem;

namespace {

// Reads the file the way the application does: mapped, never copied whole into memory.
TaggedFile readMapped(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
    struct stat status {};
    ::fstat(fd, &status);
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
    TaggedFile file = TaggedFile::read(ByteView(static_cast<const std::uint8_t*>(mapped), size),
                                       path.filename().string());
    ::munmap(mapped, size);
    return file;
}

// Each round saves a new, longer title into the file as last read: the movie grows, so the
// media data moves and every chunk offset is corrected.
void saveMP4TitleEdit(benchmark::State& state, const fs::path& path) {
    TaggedFile file = readMapped(path);
    std::int64_t round = 0;
    for (auto _ : state) {
        file.tags.title += " / edit " + std::to_string(++round);
        file.save(path);
    }
    state.SetLabel(std::to_string(fs::file_size(path) >> 20) + " MiB");
}

[[maybe_unused]] const bool registered = [] {
    const char* path = std::getenv("VELLUMARK_BENCH_M4B");
    if (!path || !*path) return false;
    benchmark::RegisterBenchmark("saveMP4TitleEdit", saveMP4TitleEdit, fs::path(path))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
