#pragma once

#include "records/vellumark_error.h"

#include <cstddef>
#include <string>

namespace vellumark {

// A chapter list that cannot be read: `where` names the line ("line 7") or the element
// ("chapter 3") when there is one, `problem` says what is wrong there.
class ChapterListError : public VellumarkError {
public:
    ChapterListError(std::string where, std::string problem)
        : VellumarkError(where.empty() ? problem : where + ": " + problem),
          where_(std::move(where)), problem_(std::move(problem)) {}

    static ChapterListError atLine(std::size_t line, std::string problem) {
        return ChapterListError("line " + std::to_string(line), std::move(problem));
    }

    const std::string& where() const { return where_; }
    const std::string& problem() const { return problem_; }

private:
    std::string where_;
    std::string problem_;
};

} // namespace vellumark
