#pragma once

// A file that is read only when the test says so: a named pipe under an audio file's name, which
// gets a sample's bytes on feed(). Reading it waits until then, as a file on a slow disk would.

#include "test_support.h"

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark::test {

class SlowFile {
public:
    SlowFile(const TemporaryFolder& folder, const std::string& name,
             const std::string& fixture = "mp3-ffmpeg-v23-basic.mp3")
        : path_(folder / name), bytes_(readFile(fixturePath(fixture))) {
        ::mkfifo(path_.c_str(), 0600);
    }
    ~SlowFile() {
        if (writer_ >= 0) ::close(writer_);
        // A reader still waiting for a writer gets an empty file instead.
        else if (!fed_)
            ::close(::open(path_.c_str(), O_RDWR | O_NONBLOCK));
    }
    SlowFile(const SlowFile&) = delete;
    SlowFile& operator=(const SlowFile&) = delete;

    QString path() const { return QFile::decodeName(path_.c_str()); }

    // Whether a reader has opened it: only then does a writer open without waiting.
    bool isBeingRead() {
        if (writer_ < 0) writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        return writer_ >= 0;
    }

    // Hands the reader the sample's bytes (waiting for a reader to open it first: a test feeds
    // only a file it knows a reader has taken).
    void feed() {
        if (writer_ < 0) writer_ = ::open(path_.c_str(), O_WRONLY);
        for (std::size_t done = 0; done < bytes_.size();) {
            const ssize_t wrote = ::write(writer_, bytes_.data() + done, bytes_.size() - done);
            if (wrote <= 0) break;
            done += std::size_t(wrote);
        }
        ::close(writer_);
        writer_ = -1;
        fed_ = true;
    }

private:
    std::filesystem::path path_;
    Bytes bytes_;
    int writer_ = -1;
    bool fed_ = false;
};

} // namespace vellumark::test
