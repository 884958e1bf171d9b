#pragma once

#include <QString>
#include <exception>
#include <filesystem>

namespace vellumark {

// What a person reads about a failure: the reason alone, or "name: reason" for one file.
QString failureText(const std::exception& error);
QString failureLine(const QString& fileName, const std::exception& error);

// The reason for a failure of work on the file at `path`, told after its name: the file's own
// path is not given again ("Could not open the file: Permission denied").
QString failureText(const std::exception& error, const std::filesystem::path& path);

} // namespace vellumark
