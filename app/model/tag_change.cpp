/*
 * Describes an edit as one bit per text field plus three flags. The bits are set through
 * Tags::textKeys but looked up through Tags::textNames, so both arrays must keep the same order.
 */
#include "model/tag_change.h"

#include <algorithm>

namespace vellumark {

TagChange TagChange::between(const Tags& before, const Tags& after) {
    TagChange change;
    for (std::size_t i = 0; i < Tags::textFieldCount; ++i)
        change.texts[i] = before.*Tags::textKeys[i] != after.*Tags::textKeys[i];
    change.isPodcast = before.isPodcast != after.isPodcast;
    change.artwork = before.artwork != after.artwork;
    change.chapters = before.chapters != after.chapters;
    return change;
}

TagChange TagChange::everything() {
    TagChange change;
    change.texts.set();
    change.isPodcast = change.artwork = change.chapters = true;
    return change;
}

// An unknown name gives false; the end check must come before the index is used.
bool TagChange::text(std::string_view name) const {
    const auto found = std::ranges::find(Tags::textNames, name);
    return found != Tags::textNames.end() && texts[std::size_t(found - Tags::textNames.begin())];
}

} // namespace vellumark
