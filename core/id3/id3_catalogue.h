#pragma once

#include "records/tags.h"

#include <array>
#include <string_view>

namespace vellumark::ID3 {

// How a catalogue frame carries its field.
enum class FrameKind {
    text,     // encoding byte, text; a later frame replaces an earlier one
    yearV23,  // "TYER": taken only while no year was taken; written by version 2.3 only
    yearV24,  // "TDRC": always taken; written by version 2.4 only
    genre,    // "TCON": text through Genres::resolve on reading
    language, // "COMM", "USLT": language, description, text
    userURL,  // "WXXX": description, ISO-8859-1 URL
    feed,     // "WFED": text frame, or a bare ISO-8859-1 address
    picture,  // "APIC": the front cover
    podcast,  // "PCST": presence marks a podcast
};

struct FrameRule {
    std::string_view id;
    FrameKind kind;
    Tags::TextKey field; // nullptr for the picture and podcast rows
};

// The one table of which frame feeds which field; the writer emits frames in this order.
inline constexpr std::array<FrameRule, 21> frameCatalogue = {{
    {"TIT2", FrameKind::text, &Tags::title},
    {"TIT3", FrameKind::text, &Tags::subtitle},
    {"TPE1", FrameKind::text, &Tags::artist},
    {"TPE2", FrameKind::text, &Tags::albumArtist},
    {"TALB", FrameKind::text, &Tags::album},
    {"TRCK", FrameKind::text, &Tags::track},
    {"TYER", FrameKind::yearV23, &Tags::year},
    {"TDRC", FrameKind::yearV24, &Tags::year},
    {"TCON", FrameKind::genre, &Tags::genre},
    {"TCOM", FrameKind::text, &Tags::composer},
    {"TCOP", FrameKind::text, &Tags::copyright},
    {"COMM", FrameKind::language, &Tags::comment},
    {"WXXX", FrameKind::userURL, &Tags::url},
    {"TGID", FrameKind::text, &Tags::podcastID},
    {"WFED", FrameKind::feed, &Tags::feed},
    {"TDES", FrameKind::text, &Tags::podcastDescription},
    {"TCAT", FrameKind::text, &Tags::category},
    {"TKWD", FrameKind::text, &Tags::keywords},
    {"USLT", FrameKind::language, &Tags::episodeDescription},
    {"APIC", FrameKind::picture, nullptr},
    {"PCST", FrameKind::podcast, nullptr},
}};

inline const FrameRule* catalogueRule(std::string_view id) {
    for (const FrameRule& rule : frameCatalogue)
        if (rule.id == id) return &rule;
    return nullptr;
}

} // namespace vellumark::ID3
