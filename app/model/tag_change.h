#pragma once

#include "records/tags.h"

#include <bitset>

namespace vellumark {

// Which fields of an episode's tags an edit changed, so a view updates only those.
struct TagChange {
    std::bitset<Tags::textFieldCount> texts; // by index in Tags::textNames
    bool isPodcast = false;
    bool artwork = false;
    bool chapters = false;

    static TagChange between(const Tags& before, const Tags& after);
    static TagChange everything();
    bool text(std::string_view name) const;
    bool any() const { return texts.any() || isPodcast || artwork || chapters; }
};

} // namespace vellumark
