#pragma once

// Checks shared by the fuzz targets. A failed check prints what went wrong and aborts, which
// libFuzzer reports as a crash and saves the input.

#include "base/bytes.h"
#include "base/text.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vellumark::fuzz {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

inline void check(bool condition, const std::string& what) {
    if (!condition) fail(what);
}

inline ByteView view(const std::uint8_t* data, std::size_t size) {
    return size ? ByteView(data, size) : ByteView();
}

inline bool isValidUTF8(std::string_view text) {
    return text::fromUTF8(text) == text;
}

// Every text a reader hands out is valid UTF-8, and its chapters are in canonical form.
inline void checkTags(const Tags& tags, std::optional<std::int64_t> duration) {
    for (std::size_t i = 0; i < Tags::textFieldCount; ++i)
        check(isValidUTF8(tags.*Tags::textKeys[i]),
              std::string(Tags::textNames[i]) + " is not valid UTF-8");
    if (tags.artwork) check(isValidUTF8(tags.artwork->mime), "artwork mime is not valid UTF-8");
    for (const ChapterMark& mark : tags.chapters) {
        check(isValidUTF8(mark.title), "chapter title is not valid UTF-8");
        check(!mark.url || isValidUTF8(*mark.url), "chapter url is not valid UTF-8");
    }
    if (!tags.chapters.empty())
        check(normalized(tags.chapters, duration) == tags.chapters, "chapters are not canonical");
    // The keyed form is what `vellumark-cli show --json` prints; it must always serialise.
    nlohmann::ordered_json json = tags;
    (void)json.dump();
}

// Runs `body`; a VellumarkError is an accepted outcome, any other exception is a defect.
template <typename Body> bool acceptingVellumarkErrors(Body body) {
    try {
        body();
        return true;
    } catch (const VellumarkError&) {
        return false;
    } catch (const std::exception& error) {
        fail(std::string("unexpected exception: ") + error.what());
    }
}

} // namespace vellumark::fuzz
