// Saving a small edit in place touches the tag region only, so its time must not grow with the
// size of the file: compare the 5 MB and 1 GB runs.
#include "id3/id3.h"
#include "tagged_file/tagged_file.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellumark;
namespace fs = std::filesystem;

namespace {

// Big sample files, made once per size and removed when the benchmarks end.
class SampleFiles {
public:
    // The object lives at namespace scope, so this runs after main. The overload taking an error
    // code keeps a file that cannot be removed from throwing out of the destructor.
    ~SampleFiles() {
        std::error_code ignored;
        for (const auto& [size, path] : paths_) fs::remove(path, ignored);
    }

    // The returned reference stays good while later sizes are added, because a std::map does not
    // move its entries. The benchmark library may call a benchmark function several times to
    // settle its iteration count, and the repeated calls find the file already made.
    const fs::path& get(std::size_t size) {
        auto found = paths_.find(size);
        if (found != paths_.end()) return found->second;
        // The process id keeps two runs at the same time from writing the same file.
        const fs::path path =
            fs::temp_directory_path() /
            ("vellumark-bench-" + std::to_string(::getpid()) + "-" + std::to_string(size) + ".mp3");
        make(path, size);
        return paths_.emplace(size, path).first->second;
    }

private:
    // A version 2.3 tag with 64 KiB of room, then MPEG-looking audio up to `size` bytes.
    static void make(const fs::path& path, std::size_t size) {
        TaggedFile file;
        file.id3 = ID3State{3, 0, false, {}, {}};
        file.tags.title = "Benchmark";
        const Bytes tag = ID3::tag(file, 64 * 1024);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(tag.data()),
                  static_cast<std::streamsize>(tag.size()));
        Bytes chunk(4 << 20);
        // A fixed start value gives the same bytes in each run. It must not be zero, since these
        // xor and shift steps turn zero into zero.
        std::uint64_t state = 0x9E3779B97F4A7C15;
        std::size_t written = tag.size();
        while (written < size) {
            for (auto& byte : chunk) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                byte = static_cast<std::uint8_t>(state);
            }
            chunk[0] = 0xFF, chunk[1] = 0xFB, chunk[2] = 0x90, chunk[3] = 0x64;
            // The last chunk is cut so that the file ends at exactly `size`: for 5 MiB, one whole
            // 4 MiB chunk and then 1 MiB less the length of the tag.
            const std::size_t count = std::min(chunk.size(), size - written);
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(count));
            written += count;
        }
    }

    std::map<std::size_t, fs::path> paths_;
};

SampleFiles samples;

TaggedFile readMapped(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat status {};
    ::fstat(fd, &status);
    const auto size = static_cast<std::size_t>(status.st_size);
    // A mapping outlives its descriptor, so the file can be closed straight away.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    TaggedFile file = TaggedFile::read(ByteView(static_cast<const std::uint8_t*>(mapped), size),
                                       path.filename().string());
    ::munmap(mapped, size);
    return file;
}

void saveSmallEditInPlace(benchmark::State& state) {
    const fs::path& path = samples.get(static_cast<std::size_t>(state.range(0)));
    // Read once, outside the timed loop, so that the rounds measure the save alone.
    TaggedFile file = readMapped(path);
    std::int64_t round = 0;
    for (auto _ : state) {
        // The counter gives each round a different title of nearly the same length.
        file.tags.title = "Episode " + std::to_string(++round);
        file.save(path);
    }
    state.SetLabel(std::to_string(state.range(0) >> 20) + " MiB");
}

} // namespace

BENCHMARK(saveSmallEditInPlace)
    ->Arg(std::int64_t{5} << 20)
    ->Arg(std::int64_t{1} << 30)
    ->Unit(benchmark::kMillisecond);
