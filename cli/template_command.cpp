/*
 * Defines the two template subcommands, which share one TemplateOptions that is filled during
 * parsing and read by the callback in the returned Command. Making a template reads an episode,
 * checks that the output is a different file, then builds and saves the template. Showing one
 * loads it and prints either its encoded document or a labelled list. Exceptions from these steps
 * end as a message on stderr and exitFailure, named after the path being worked on.
 */
#include "template_command.h"

#include "listing.h"
#include "records/failure_reason.h"
#include "recovery_report.h"
#include "tagged_file/tagged_file.h"
#include "template/template_file.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace vellumark::cli {

namespace {

// `new` fills from, name and output; `show` fills path and json.
struct TemplateOptions {
    std::string from;
    std::string name;
    std::string output;
    std::string path;
    bool json = false;
};

// Returns the exit code so that a caller can report and leave in one statement.
int reportFailure(const std::string& path, const std::string& reason) {
    std::cerr << path << ": " << reason << '\n';
    return exitFailure;
}

int runNew(const TemplateOptions& options) {
    // Declared outside the try block because the tags are needed after it. The separate blocks let
    // a read error name the source and a write error name the output.
    std::optional<TaggedFile> episode;
    try {
        episode = TaggedFile::open(options.from, ReadFor::keeping, nullptr,
                                   reportRecoveryOf(options.from));
    } catch (const std::exception& error) {
        return reportFailure(options.from, failureReason(error));
    }

    // Writing the document over the episode it came from would destroy the episode.
    std::error_code ignored;
    // Compares the files themselves rather than the spelling of the paths, so a link to the
    // episode is caught too. An error, such as an output that does not exist yet, gives false and
    // the save goes ahead.
    if (std::filesystem::equivalent(options.from, options.output, ignored))
        return reportFailure(options.output,
                             "This is the episode the template is made from; choose another file.");

    std::string name = options.name;
    // An empty --name counts as not given; the album comes next, then the fixed text.
    if (name.empty()) name = episode->tags.album.empty() ? "New Template" : episode->tags.album;
    try {
        saveTemplate(Template::from(episode->tags, std::move(name)), options.output);
    } catch (const std::exception& error) {
        return reportFailure(options.output, failureReason(error));
    }
    return exitSuccess;
}

Lines listing(const Template& shown) {
    Lines lines;
    lines.emplace_back("Name", shown.name);
    // Catalogue order, so the show fields read the same as in `show`.
    for (std::string_view field : Tags::textNames) {
        // A field without an entry gets no row, which sets it apart from an entry with an empty
        // value.
        const auto entry = shown.fields.find(std::string(field));
        if (entry == shown.fields.end()) continue;
        // An empty value clears the field when the template is applied.
        lines.emplace_back(textFieldLabel(field),
                           entry->second.empty() ? "(empty)" : entry->second);
    }
    // Three states: unset prints no row, and a set value prints yes or no.
    if (shown.isPodcast) lines.emplace_back("Podcast episode", *shown.isPodcast ? "yes" : "no");
    if (shown.artwork) lines.emplace_back("Artwork", artworkText(*shown.artwork));
    return lines;
}

int runShow(const TemplateOptions& options) {
    try {
        const Template shown = loadTemplate(options.path);
        if (options.json) {
            // Encoded again from the decoded template, so a file that does not decode prints no
            // document.
            const Bytes document = shown.encoded();
            std::cout.write(reinterpret_cast<const char*>(document.data()),
                            static_cast<std::streamsize>(document.size()));
        } else {
            printLines(std::cout, listing(shown));
        }
    } catch (const std::exception& error) {
        return reportFailure(options.path, failureReason(error));
    }
    std::cout.flush();
    return exitSuccess;
}

} // namespace

Command addTemplateCommand(CLI::App& parent) {
    // The options are bound by reference and written during parsing, after this function has
    // returned. The callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<TemplateOptions>();
    CLI::App* group =
        parent.add_subcommand("template", "Make and read templates of show-level fields.");
    // Exactly one subcommand must be given, so the callback can take "not new" to mean "show".
    group->require_subcommand(1);

    CLI::App* make =
        group->add_subcommand("new", "Save the show fields of an episode as a template.");
    make->add_option("--from", options->from, "The episode to take the fields from")->required();
    make->add_option("--name", options->name,
                     "The template's name (default: the episode's podcast name)");
    make->add_option("-o,--output", options->output,
                     "The template file to write, e.g. "
                     "show.podcasttemplate")
        ->required();

    CLI::App* show = group->add_subcommand("show", "Print a template.");
    show->add_flag("--json", options->json, "Print the template's JSON document");
    show->add_option("PATH", options->path, "A .podcasttemplate file")->required();

    return {group,
            [options, make] { return make->parsed() ? runNew(*options) : runShow(*options); }};
}

} // namespace vellumark::cli
