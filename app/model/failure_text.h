#pragma once

#include <QString>
#include <exception>

namespace vellumark {

// What a person reads about a failure: the reason alone, or "name: reason" for one file.
QString failureText(const std::exception& error);
QString failureLine(const QString& fileName, const std::exception& error);

} // namespace vellumark
