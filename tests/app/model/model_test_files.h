#pragma once

// Sample audio files copied into a test's temporary folder, and paths as Qt text.

#include "test_support.h"

#include <QFile>
#include <QString>
#include <filesystem>
#include <ostream>
#include <string>

// Failure messages show Qt text as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vellumark::test {

inline QString qtPath(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
}

// Copies the shared sample `fixtureName` to `folder/name` and returns the copy's path.
inline QString copyFixture(const TemporaryFolder& folder, const std::string& fixtureName,
                           const std::string& name) {
    std::filesystem::copy_file(fixturePath(fixtureName), folder / name);
    return qtPath(folder / name);
}

inline QString sampleMP3(const TemporaryFolder& folder, const std::string& name) {
    return copyFixture(folder, "mp3-ffmpeg-v23-basic.mp3", name);
}

inline QString sampleM4A(const TemporaryFolder& folder, const std::string& name) {
    return copyFixture(folder, "m4a-ffmpeg-basic.m4a", name);
}

} // namespace vellumark::test
