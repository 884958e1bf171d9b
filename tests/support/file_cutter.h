#pragma once

// Another program re-exporting a file over and over: it writes the file whole, then cuts it short
// at a random moment and length, until it goes.

#include "base/bytes.h"
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

namespace vellumark::test {

class FileCutter {
public:
    FileCutter(std::filesystem::path path, Bytes whole, unsigned seed)
        : path_(std::move(path)), whole_(std::move(whole)), thread_([this, seed] { run(seed); }) {}
    FileCutter(const FileCutter&) = delete;
    FileCutter& operator=(const FileCutter&) = delete;
    ~FileCutter() {
        done_ = true;
        thread_.join();
    }

private:
    void run(unsigned seed) {
        std::mt19937 random(seed);
        while (!done_) {
            writeFile(path_, whole_);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            ::truncate(path_.c_str(), static_cast<off_t>(random() % whole_.size()));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        }
    }

    std::filesystem::path path_;
    Bytes whole_;
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

} // namespace vellumark::test
