/*
 * Reads the tags of each file and prints them as listings or as one JSON array. The function show
 * turns a file into a Shown and keeps any failure inside it, so a bad file does not disturb the
 * workers reading the others. When all are done, runShow goes through the results on one thread
 * and prints them; a failed file changes the exit status but does not hide the rest.
 */
#include "show_command.h"

#include "base/time_text.h"
#include "listing.h"
#include "records/failure_reason.h"
#include "recovery_report.h"
#include "tagged_file/tagged_file.h"
#include "tagged_file_json.h"
#include "worker_pool.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vellumark::cli {

namespace {

struct ShowOptions {
    bool json = false;
    std::vector<std::string> files;
};

std::string formatText(const TaggedFile& tagged) {
    if (tagged.format == AudioFormat::mp4) return "MP4";
    // A major version of 4 gives "MP3, ID3v2.4"; without a tag, or with version 0, the text is
    // plain MP3.
    if (tagged.id3 && tagged.id3->major > 0)
        return "MP3, ID3v2." + std::to_string(tagged.id3->major);
    return "MP3";
}

std::string chapterText(const ChapterMark& mark) {
    std::string line = TimeText::format(mark.start, true) + "  " + mark.title;
    if (mark.url && !mark.url->empty()) line += "  <" + *mark.url + ">";
    if (mark.artwork) line += "  " + pictureMark;
    return line;
}

Lines listing(const TaggedFile& tagged) {
    Lines lines;
    lines.emplace_back("Format", formatText(tagged));
    if (tagged.duration) lines.emplace_back("Duration", TimeText::format(*tagged.duration));
    // Names and member pointers share an index, so textKeys at i reads the field that textNames at
    // i labels. Empty fields are left out of the listing.
    for (std::size_t i = 0; i < Tags::textNames.size(); ++i) {
        const std::string& value = tagged.tags.*Tags::textKeys[i];
        if (!value.empty()) lines.emplace_back(textFieldLabel(Tags::textNames[i]), value);
    }
    lines.emplace_back("Podcast episode", tagged.tags.isPodcast ? "yes" : "no");
    if (const auto& artwork = tagged.tags.artwork)
        lines.emplace_back("Artwork", artworkText(*artwork));
    if (!tagged.tags.chapters.empty())
        lines.emplace_back("Chapters", std::to_string(tagged.tags.chapters.size()));
    return lines;
}

void printListing(std::ostream& out, const std::string& file, const TaggedFile& tagged) {
    out << file << '\n';
    printLines(out, listing(tagged));
    for (const ChapterMark& mark : tagged.tags.chapters) out << "  " << chapterText(mark) << '\n';
}

// What showing one file produced: its JSON object, or its listing or failure text.
struct Shown {
    nlohmann::ordered_json json;
    std::string listing;
    std::optional<std::string> failure;
};

Shown show(const ShowOptions& options, const std::string& file, CoverDigests& digests) {
    Shown shown;
    try {
        const TaggedFile tagged =
            TaggedFile::open(file, ReadFor::oneLook, nullptr, reportRecoveryOf(file));
        if (options.json) {
            shown.json = taggedFileJson(file, tagged, digests);
        } else {
            std::ostringstream out;
            printListing(out, file, tagged);
            shown.listing = std::move(out).str();
        }
    } catch (const std::exception& error) {
        shown.failure = failureReason(error, file);
        // With --json a failed file still gets an object, so the array keeps one entry for each
        // argument, in the same position.
        if (options.json) shown.json = failureJson(file, *shown.failure);
    }
    return shown;
}

int runShow(const ShowOptions& options) {
    // Files are read side by side; the output keeps the order of the arguments.
    std::vector<Shown> results(options.files.size());
    CoverDigests digests;
    // Each call fills only its own slot, and the vector keeps its size meanwhile, so the results
    // need no lock.
    forEachIndex(results.size(),
                 [&](std::size_t i) { results[i] = show(options, options.files[i], digests); });

    int status = exitSuccess;
    auto array = nlohmann::ordered_json::array();
    bool first = true;
    for (std::size_t i = 0; i < results.size(); ++i) {
        Shown& shown = results[i];
        if (shown.failure) status = exitFailure;
        if (options.json) {
            array.push_back(std::move(shown.json));
        } else if (shown.failure) {
            std::cerr << options.files[i] << ": " << *shown.failure << '\n';
        } else {
            // The blank line goes before each listing except the first one printed, so a failed
            // first file leaves no empty line at the top.
            if (!first) std::cout << '\n';
            std::cout << shown.listing;
            first = false;
        }
    }
    // By default dump throws on invalid UTF-8, which a file name can contain. Replacing the bad
    // bytes keeps one such name from losing the whole array.
    if (options.json)
        std::cout << array.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    std::cout.flush();
    return status;
}

} // namespace

Command addShowCommand(CLI::App& parent) {
    // The lambda shares ownership, so the fields that CLI11 fills still exist when the command
    // runs.
    auto options = std::make_shared<ShowOptions>();
    CLI::App* show = parent.add_subcommand("show", "Print the tags of audio files.");
    show->add_flag("--json", options->json, "Print one JSON array with an object per file");
    show->add_option("FILE", options->files, "MP3, M4A, M4B or MP4 files")->required();
    return {show, [options] { return runShow(*options); }};
}

} // namespace vellumark::cli
