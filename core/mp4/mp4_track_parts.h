#pragma once

// The atoms of the tracks a save writes itself (the QuickTime chapter text and image tracks),
// shared by their builders.

#include "base/bytes.h"
#include "mp4/mp4_atom.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::MP4 {

// Chapter tracks count time in milliseconds.
constexpr std::uint32_t millisecondScale = 1000;

Bytes be16bytes(std::uint16_t value);
Bytes be64bytes(std::uint64_t value);
Bytes joined(std::initializer_list<Bytes> parts);
AtomPtr leaf(std::string type, Bytes payload);
AtomPtr container(std::string type, AtomList children);

// The unit matrix of the track and text headers.
const Bytes& unitMatrix();
// A disabled track's header: neither enabled nor part of the movie's presentation, so players
// neither show nor play it, yet read it as chapters. Width and height in pixels.
AtomPtr trackHeader(std::uint32_t id, std::uint64_t duration, std::uint16_t width = 0,
                    std::uint16_t height = 0);
// A media header in milliseconds, language "und".
AtomPtr mediaHeader(std::uint64_t duration);
// A media handler of `type` ("text", "vide") named `name`.
AtomPtr handler(std::string_view type, std::string_view name);
// The media data is in this file.
AtomPtr dataInformation();
// Consecutive samples of equal length share one entry.
AtomPtr timeToSample(const std::vector<std::uint32_t>& durations);
// Sample sizes, one entry each.
AtomPtr sampleSizes(const std::vector<std::uint32_t>& sizes);

} // namespace vellumark::MP4
