#pragma once

// The samples of an MP4 file as its tracks describe them, for checking that a save left the
// media data intact.

#include "base/bytes.h"
#include "mp4/mp4_atom.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vellumark::test::mp4 {

inline MP4::AtomPtr movieOf(ByteView bytes) {
    const auto entry = MP4::firstTopLevel(bytes, "moov");
    if (!entry) return nullptr;
    return MP4::parse(bytes, "moov", static_cast<std::size_t>(MP4::contentStart(bytes, *entry)),
                      static_cast<std::size_t>(entry->start + entry->size), false);
}

inline std::vector<MP4::AtomPtr> tracksOf(const MP4::Atom& moov) {
    std::vector<MP4::AtomPtr> tracks;
    for (const MP4::AtomPtr& node : *moov.children)
        if (node->type == "trak") tracks.push_back(node);
    return tracks;
}

// The handler type of a track's media ("soun", "text", ...).
inline std::string handlerOf(const MP4::Atom& track) {
    const MP4::AtomPtr hdlr = track.path("mdia", "hdlr");
    return hdlr ? MP4::typeString(hdlr->payload, 8) : std::string();
}

// The bytes of every sample of every track (of the tracks with that handler, when one is
// given), found through the sample tables (sizes, sample-to-chunk runs and chunk offsets), so a
// moved chunk offset shows as changed samples.
inline std::vector<std::vector<Bytes>> samplesOf(ByteView file, const std::string& handler = {}) {
    std::vector<std::vector<Bytes>> result;
    const MP4::AtomPtr moov = movieOf(file);
    for (const MP4::AtomPtr& track : tracksOf(*moov)) {
        if (!handler.empty() && handlerOf(*track) != handler) continue;
        const MP4::AtomPtr stbl = track->path("mdia", "minf", "stbl");
        const ByteView stsz = stbl->child("stsz")->payload;
        const ByteView stsc = stbl->child("stsc")->payload;
        std::vector<std::uint64_t> offsets;
        if (const MP4::AtomPtr stco = stbl->child("stco"))
            for (std::uint32_t k = 0; k < MP4::u32(stco->payload, 4); ++k)
                offsets.push_back(MP4::u32(stco->payload, 8 + 4 * k));
        else if (const MP4::AtomPtr co64 = stbl->child("co64"))
            for (std::uint32_t k = 0; k < MP4::u32(co64->payload, 4); ++k)
                offsets.push_back(vellumark::be64(co64->payload, 8 + 8 * k));

        const std::uint32_t common = MP4::u32(stsz, 4), count = MP4::u32(stsz, 8);
        std::vector<Bytes> samples;
        for (std::size_t chunk = 1; chunk <= offsets.size(); ++chunk) {
            std::uint32_t perChunk = 0;
            for (std::uint32_t e = 0; e < MP4::u32(stsc, 4); ++e)
                if (MP4::u32(stsc, 8 + 12 * e) <= chunk) perChunk = MP4::u32(stsc, 12 + 12 * e);
            std::uint64_t at = offsets[chunk - 1];
            for (std::uint32_t s = 0; s < perChunk && samples.size() < count; ++s) {
                const std::uint32_t size =
                    common ? common
                           : MP4::u32(stsz, 12 + 4 * static_cast<std::uint32_t>(samples.size()));
                EXPECT_TRUE(fits(file, at, size)) << "sample outside the file";
                const ByteView bytes = slice(file, at, at + size);
                samples.emplace_back(bytes.begin(), bytes.end());
                at += size;
            }
        }
        EXPECT_EQ(samples.size(), count);
        result.push_back(std::move(samples));
    }
    return result;
}

// --- What ffmpeg sees ---

inline std::string decodedAudioHash(const std::filesystem::path& path) {
    return commandOutput("ffmpeg -v error -i " + shellQuoted(path) +
                         " -map 0:a -f s16le - | sha256sum")
        .value_or("ffmpeg failed");
}

// ffprobe's format and chapters.
inline nlohmann::json probe(const std::filesystem::path& path) {
    const auto out = commandOutput(
        "ffprobe -v error -print_format json -show_format -show_chapters " + shellQuoted(path));
    return out ? nlohmann::json::parse(*out) : nlohmann::json();
}

} // namespace vellumark::test::mp4
