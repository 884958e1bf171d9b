/*
 * Edits the tags of many files from one set of options. collectEdits reads the template, chapters
 * and pictures once into an Edits, which the workers then share without changing it; edit opens
 * each file, applies the Edits to a copy and either lists the differences or saves. Bad arguments
 * throw UsageError and end the run before any edit, while an unusable picture or a broken file
 * becomes a failure in that file's result. runSet prints the results after all workers are done,
 * so their output does not mix.
 */
#include "set_command.h"

#include "base/time_text.h"
#include "chapters_command.h"
#include "io/picture_file.h"
#include "listing.h"
#include "records/failure_reason.h"
#include "records/vellumark_error.h"
#include "recovery_report.h"
#include "tagged_file/tagged_file.h"
#include "template/template_file.h"
#include "worker_pool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace vellumark::cli {

namespace {

// The options as typed. Each pair of opposite switches stays two bools, so that neither being set
// can mean leaving the file as it is; collectEdits folds each pair into one value.
struct SetOptions {
    std::string templatePath;
    std::vector<std::string> sets;
    bool podcast = false;
    bool noPodcast = false;
    std::string cover;
    bool removeCover = false;
    std::string chapters;
    bool clearChapters = false;
    std::vector<std::string> chapterImages;
    bool v1 = false;
    bool noV1 = false;
    bool qtChapters = false;
    bool noQtChapters = false;
    bool dryRun = false;
    std::vector<std::string> files;
};

// A command line that cannot be carried out: exit 2 before any file is touched.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every change the options ask for, worked out once before the first file is read.
struct Edits {
    std::optional<Template> showTemplate;
    std::vector<std::pair<std::string, std::string>> fields;
    // Empty when neither switch was given, which leaves each file's own mark in place.
    std::optional<bool> isPodcast;
    // Kept apart from artwork because an empty artwork stands for removal, which must differ from
    // not touching the cover.
    bool changesArtwork = false;
    std::optional<Artwork> artwork; // with changesArtwork: the new cover, or none to remove it
    std::optional<std::string> pictureFailure; // a picture that cannot be used fails every file
    std::optional<Chapters> chapters;
    // Chapter number (from 1) and its new picture, or none to remove it; after `chapters`.
    std::vector<std::pair<std::size_t, std::optional<Artwork>>> chapterImages;
    // --v1/--no-v1 and --qt-chapters/--no-qt-chapters.
    SaveOptions save;

    // Changes the file in memory only. It is const because several workers call it at once on the
    // same Edits. A throw can leave the file half edited, so callers pass a copy and drop it on
    // failure.
    void apply(TaggedFile& file) const {
        // The template comes first so that the other options override its fields.
        if (showTemplate) showTemplate->apply(file.tags);
        // Applied in the order given, so when a name is set twice the later value is written last.
        for (const auto& [name, value] : fields) file.tags.setField(name, value);
        if (isPodcast) file.tags.isPodcast = *isPodcast;
        if (changesArtwork) file.tags.artwork = artwork;
        // Normalized for each file in turn, because the same chapters can meet files of different
        // durations.
        if (chapters) file.tags.chapters = normalized(*chapters, file.duration);
        for (const auto& [number, picture] : chapterImages) {
            // Counted after any replacement above, so the number refers to the new chapters. With
            // three chapters, 3 edits index 2 and 4 throws; the message gives the count of this
            // file.
            const std::size_t count = file.tags.chapters.size();
            if (number > count)
                throw VellumarkError("--chapter-image " + std::to_string(number) +
                                     ": there is no chapter " + std::to_string(number) +
                                     "; the episode has " + std::to_string(count) +
                                     (count == 1 ? " chapter." : " chapters."));
            file.tags.chapters[number - 1].artwork = picture;
        }
    }
};

// Splits at the first equals sign, so the value may contain more of them: NAME=a=b gives the value
// a=b, and NAME= gives an empty one.
std::pair<std::string, std::string> fieldAssignment(const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    if (equals == std::string::npos)
        throw UsageError("--set " + assignment + ": expected NAME=VALUE");
    // An empty Tags is enough to test whether the name exists, so a misspelt field is refused
    // before any file is opened.
    if (!Tags().field(name)) {
        std::string names;
        for (std::string_view known : Tags::textNames)
            names += (names.empty() ? "" : ", ") + std::string(known);
        throw UsageError("--set: unknown field \"" + name + "\"; the fields are " + names);
    }
    return {name, assignment.substr(equals + 1)};
}

// Any chapter file Vellumark reads, in the format its content shows.
Chapters parseChapters(const std::string& path) {
    // Any failure here becomes a usage error and stops the whole run, unlike a bad picture, which
    // is stored and reported for each file.
    try {
        return readChapterFile(path, std::nullopt);
    } catch (const std::exception& error) {
        throw UsageError("--chapters: " + path + ": " + failureReason(error));
    }
}

// A picture for the cover or a chapter, or why it cannot be used ("a.png: No such file or
// directory", "a.txt is not a PNG or JPEG image."): every file then fails with that sentence.
std::optional<Artwork> loadPicture(const std::string& path, Edits& edits) {
    // The order of the handlers matters: std::system_error is itself a std::exception and would be
    // caught by the general one. Its reason lacks the file name, so the path is put in front; the
    // other messages are used as they are.
    try {
        return readPictureFile(path);
    } catch (const std::system_error& error) {
        edits.pictureFailure = path + ": " + failureReason(error);
    } catch (const std::exception& error) {
        edits.pictureFailure = failureReason(error);
    }
    // Empty also stands for removal, but edit checks pictureFailure before it applies anything, so
    // a picture that failed to load never removes one.
    return std::nullopt;
}

// "N=PATH" with N a chapter number from 1; an empty PATH removes the chapter's picture.
void addChapterImage(const std::string& assignment, Edits& edits) {
    const std::size_t equals = assignment.find('=');
    // Without an equals sign the position is npos, and the minimum then takes the whole text; the
    // check below refuses it.
    const std::string number = assignment.substr(0, std::min(equals, assignment.size()));
    // Five digits at most keep the number within 99999, so std::stoul cannot overflow. The tests
    // below run from left to right, so it is called only on plain digits: 007 is chapter 7, while
    // 0 and 00000 are refused.
    const bool digits = !number.empty() && number.size() <= 5 &&
                        number.find_first_not_of("0123456789") == std::string::npos;
    if (equals == std::string::npos || !digits || std::stoul(number) == 0)
        throw UsageError("--chapter-image " + assignment +
                         ": expected N=PATH, N a chapter number from 1 (N= removes its picture)");
    const std::string path = assignment.substr(equals + 1);
    std::optional<Artwork> picture;
    // Once one picture has failed, later ones are not read, so the sentence reported is that of
    // the first failure.
    if (!path.empty() && !edits.pictureFailure) picture = loadPicture(path, edits);
    edits.chapterImages.emplace_back(std::stoul(number), std::move(picture));
}

// Turns the options into edits and reads all their input files. The cover is loaded before the
// chapter pictures, so its failure is the one reported when both are bad. CLI11 has already
// refused opposite switches given together, so the later of two assignments here does not override
// the earlier.
Edits collectEdits(const SetOptions& options) {
    Edits edits;
    if (!options.templatePath.empty()) {
        try {
            edits.showTemplate = loadTemplate(options.templatePath);
        } catch (const std::exception& error) {
            throw UsageError("--template: " + options.templatePath + ": " + failureReason(error));
        }
    }
    for (const std::string& assignment : options.sets)
        edits.fields.push_back(fieldAssignment(assignment));
    if (options.podcast) edits.isPodcast = true;
    if (options.noPodcast) edits.isPodcast = false;
    if (!options.cover.empty()) {
        edits.changesArtwork = true;
        edits.artwork = loadPicture(options.cover, edits);
    }
    // The artwork stays empty here, which together with the flag means removal.
    if (options.removeCover) edits.changesArtwork = true;
    if (!options.chapters.empty()) edits.chapters = parseChapters(options.chapters);
    // A present but empty list clears the chapters; an absent one would keep them.
    if (options.clearChapters) edits.chapters = Chapters{};
    for (const std::string& assignment : options.chapterImages) addChapterImage(assignment, edits);
    if (options.v1) edits.save.writeV1 = true;
    if (options.noV1) edits.save.writeV1 = false;
    if (options.qtChapters) edits.save.quickTimeChapters = SaveOptions::QuickTimeChapters::write;
    // Off means off: --no-qt-chapters takes the file's chapter track away.
    if (options.noQtChapters) edits.save.quickTimeChapters = SaveOptions::QuickTimeChapters::remove;
    return edits;
}

// The ID3v1 switch means nothing to an MP4 file, nor the chapter track switch to an MP3 file,
// so naming one with it is a usage error.
void checkFormatOptionTargets(const SetOptions& options, const Edits& edits) {
    // Opens the files one after another before any is edited, so a wrong switch for the last file
    // still leaves the first untouched. A file that cannot be opened is passed over here and fails
    // again in edit, where it gets its own message.
    for (const std::string& file : options.files) {
        try {
            const AudioFormat format =
                TaggedFile::open(file, ReadFor::keeping, nullptr, reportRecoveryOf(file)).format;
            // This tests whether a value is present, not what it is, so --no-v1 is refused for an
            // MP4 file just as --v1 is.
            if (edits.save.writeV1 && format == AudioFormat::mp4)
                throw UsageError("--v1 and --no-v1 apply to MP3 files only; " + file +
                                 " is an MP4 file");
            if (edits.save.quickTimeChapters != SaveOptions::QuickTimeChapters::keep &&
                format == AudioFormat::mp3)
                throw UsageError("--qt-chapters and --no-qt-chapters apply to MP4 files only; " +
                                 file + " is an MP3 file");
        } catch (const UsageError&) {
            // UsageError derives from std::exception, so without this handler the next one would
            // swallow it and the run would go on.
            throw;
        } catch (const std::exception&) {
            // Reported with the file itself.
        }
    }
}

// JSON quoting keeps a value on one line, since a line break is written as \n. Invalid UTF-8 is
// replaced instead of making dump throw, and letters outside ASCII stay readable.
std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string artworkText(const std::optional<Artwork>& artwork) {
    // The qualifier is needed: a plain artworkText would find this function again, as an Artwork
    // converts to an optional one, and it would call itself without end.
    return artwork ? cli::artworkText(*artwork) : "none";
}

std::string chaptersText(const Chapters& chapters) {
    if (chapters.empty()) return "none";
    std::string text;
    for (const ChapterMark& mark : chapters)
        text += (text.empty() ? "" : ", ") + TimeText::format(mark.start, true) + " " +
                quoted(mark.title) + (mark.artwork ? " " + pictureMark : "");
    return text;
}

void printChanges(std::ostream& out, const std::string& file, const SaveOptions& options,
                  const TaggedFile& before, const TaggedFile& after) {
    // Collected before printing, so that an empty list can be told apart and reported as no
    // changes.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < Tags::textNames.size(); ++i) {
        // textNames and textKeys are parallel arrays: the key at i is the pointer to the member
        // that the name at i describes.
        const std::string& old = before.tags.*Tags::textKeys[i];
        const std::string& now = after.tags.*Tags::textKeys[i];
        if (old != now)
            lines.push_back(std::string(Tags::textNames[i]) + ": " + quoted(old) + " -> " +
                            quoted(now));
    }
    if (before.tags.isPodcast != after.tags.isPodcast)
        lines.push_back(std::string("isPodcast: ") + (before.tags.isPodcast ? "true" : "false") +
                        " -> " + (after.tags.isPodcast ? "true" : "false"));
    if (before.tags.artwork != after.tags.artwork)
        lines.push_back("artwork: " + artworkText(before.tags.artwork) + " -> " +
                        artworkText(after.tags.artwork));
    if (before.tags.chapters != after.tags.chapters)
        lines.push_back("chapters: " + chaptersText(before.tags.chapters) + " -> " +
                        chaptersText(after.tags.chapters));
    // Listed only when a switch was given and differs from what the file has; --v1 on a file that
    // already has the trailer adds no line.
    if (before.id3 && options.writeV1 && *options.writeV1 != before.id3->hasV1)
        lines.push_back(std::string("ID3v1 trailer: ") + (before.id3->hasV1 ? "yes" : "no") +
                        " -> " + (*options.writeV1 ? "yes" : "no"));
    if (after.mp4 && options.quickTimeChapters == SaveOptions::QuickTimeChapters::write) {
        // The old track is compared with the chapters as they stand after the edit, both
        // normalized, so differences that normalizing removes are not listed. A file without a
        // track counts as having no chapters, so an episode with none adds no line.
        const Chapters old =
            normalized(before.mp4->quickTimeChapters.value_or(Chapters{}), before.duration);
        const Chapters now = normalized(after.tags.chapters, after.duration);
        if (old != now)
            lines.push_back("QuickTime chapter track: " + chaptersText(old) + " -> " +
                            chaptersText(now));
    } else if (options.quickTimeChapters == SaveOptions::QuickTimeChapters::remove && before.mp4 &&
               before.mp4->quickTimeChapters) {
        lines.push_back("QuickTime chapter track: " +
                        chaptersText(normalized(*before.mp4->quickTimeChapters, before.duration)) +
                        " -> removed");
    }

    out << file << '\n';
    if (lines.empty()) out << "  no changes\n";
    for (const std::string& line : lines) out << "  " << line << '\n';
}

// What editing one file produced: the changes a dry run lists, or why it failed.
struct Edited {
    std::string changes;
    std::string note; // for standard error, when the file is saved
    std::optional<std::string> failure;
};

// Runs on a worker thread. Every std::exception ends in the result's failure, so one bad file does
// not stop the others.
Edited edit(const Edits& edits, bool dryRun, const std::string& file) {
    Edited edited;
    try {
        // Checked before opening, so with an unusable picture no file is read or saved.
        if (edits.pictureFailure) throw VellumarkError(*edits.pictureFailure);
        const TaggedFile before =
            TaggedFile::open(file, ReadFor::keeping, nullptr, reportRecoveryOf(file));
        // The original is kept because both the note and the list of changes compare the two
        // states.
        TaggedFile after = before;
        edits.apply(after);
        edited.note = mp4PicturesNote(before, after, edits.save);
        if (dryRun) {
            std::ostringstream out;
            printChanges(out, file, edits.save, before, after);
            edited.changes = std::move(out).str();
        } else {
            after.save(file, edits.save, {}, reportRecoveryOf(file), reportedWait());
        }
    } catch (const std::exception& error) {
        edited.failure = failureReason(error, file);
    }
    return edited;
}

// True when two arguments are the same file, by name or through a link.
bool namesOneFileTwice(const std::vector<std::string>& files) {
    // Device and inode together identify a file, and stat follows symbolic links, so a.mp3,
    // ./a.mp3 and a link to it give one pair. A path that stat cannot read is skipped, as it has
    // no identity to compare.
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& file : files) {
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0 &&
            !seen.emplace(status.st_dev, status.st_ino).second)
            return true;
    }
    return false;
}

int runSet(const SetOptions& options) {
    Edits edits;
    try {
        edits = collectEdits(options);
        if (edits.save != SaveOptions{}) checkFormatOptionTargets(options, edits);
    } catch (const UsageError& error) {
        std::cerr << "vellumark-cli set: " << error.what() << '\n';
        return exitUsage;
    }

    // Files are edited side by side, unless one is named twice: its edits then follow each
    // other as written. The output keeps the order of the arguments.
    std::vector<Edited> results(options.files.size());
    // Each call writes only its own element of a vector that is already full size, so the results
    // need no lock.
    forEachIndex(
        results.size(),
        [&](std::size_t i) { results[i] = edit(edits, options.dryRun, options.files[i]); },
        namesOneFileTwice(options.files) ? 1 : 0);

    int status = exitSuccess;
    for (std::size_t i = 0; i < results.size(); ++i) {
        std::cout << results[i].changes;
        // A note belongs to an edit that worked; after a failure only the failure is printed.
        if (!results[i].note.empty() && !results[i].failure)
            std::cerr << options.files[i] << ": " << results[i].note << '\n';
        if (results[i].failure) {
            std::cerr << options.files[i] << ": " << *results[i].failure << '\n';
            // One failure decides the exit status, though the other files keep their edits.
            status = exitFailure;
        }
    }
    std::cout.flush();
    return status;
}

} // namespace

Command addSetCommand(CLI::App& parent) {
    // Shared with the returned lambda, because the parser fills the fields only after this
    // function has returned.
    auto options = std::make_shared<SetOptions>();
    CLI::App* set = parent.add_subcommand("set", "Edit the tags of audio files and save them.");
    set->add_option("--template", options->templatePath,
                    "Apply a template's show fields first (the options below override them)")
        ->type_name("PATH");
    // An option that fills a vector would otherwise go on taking arguments, and in --set
    // NAME=VALUE a.mp3 the file would be read as a second assignment. Repeating the option still
    // adds to the list.
    set->add_option("--set", options->sets, "Set a text field (empty VALUE clears it)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    auto* podcast = set->add_flag("--podcast", options->podcast, "Mark as a podcast episode");
    set->add_flag("--no-podcast", options->noPodcast, "Unmark as a podcast episode")
        ->excludes(podcast);
    auto* cover = set->add_option("--cover", options->cover, "Use a PNG or JPEG file as the cover")
                      ->type_name("PATH");
    set->add_flag("--remove-cover", options->removeCover, "Remove the cover")->excludes(cover);
    auto* chapters =
        set->add_option("--chapters", options->chapters,
                        "Replace the chapters with those of a chapter file in any format "
                        "`chapters import` reads (- reads standard input)")
            ->type_name("PATH");
    set->add_flag("--clear-chapters", options->clearChapters, "Remove all chapters")
        ->excludes(chapters);
    set->add_option("--chapter-image", options->chapterImages,
                    "Use a PNG or JPEG file as the picture of chapter N (from 1, after "
                    "--chapters; N= removes it); repeatable")
        ->type_name("N=PATH")
        ->allow_extra_args(false);
    auto* v1 = set->add_flag("--v1", options->v1, "Write an ID3v1 trailer (MP3 only)");
    set->add_flag("--no-v1", options->noV1, "Drop the ID3v1 trailer (MP3 only)")->excludes(v1);
    auto* qtChapters = set->add_flag("--qt-chapters", options->qtChapters,
                                     "Also write the chapters as a QuickTime chapter track, which "
                                     "Apple's players read (MP4 only)");
    set->add_flag("--no-qt-chapters", options->noQtChapters,
                  "Leave a QuickTime chapter track as it is (MP4 only; the default)")
        ->excludes(qtChapters);
    set->add_flag("--dry-run", options->dryRun, "Print what would change and write nothing");
    set->add_option("FILE", options->files, "MP3, M4A, M4B or MP4 files")->required();
    return {set, [options] { return runSet(*options); }};
}

} // namespace vellumark::cli
