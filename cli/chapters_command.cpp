/*
 * Moves chapters between an episode and a separate chapter file, as the two subcommands of
 * `chapters`. addChaptersCommand() ties the options of both to one shared object and returns a
 * callback that picks runExport() or runImport() after parsing. Export opens the episode, settles
 * the format, writes the pictures if asked and then the list that may name them. Import reads the
 * chapter file, puts its chapters in a copy of the episode's tags and saves that copy or, in a dry
 * run, prints it. Notes and failures go to standard error, which leaves standard output to the
 * list or listing.
 */
#include "chapters_command.h"

#include "base/time_text.h"
#include "chapters/chapter_file.h"
#include "chapters/chapter_list.h"
#include "chapters/chapter_pictures.h"
#include "listing.h"
#include "records/failure_reason.h"
#include "recovery_report.h"
#include "tagged_file/tagged_file.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace vellumark::cli {

namespace {

// Filled by the parser for whichever subcommand was given. The two App pointers are kept so that
// the callback can ask which one that was.
struct ChaptersOptions {
    std::string file;
    std::string chapters;
    std::string format;
    std::string output;
    std::string images;
    std::string imageURL;
    bool dryRun = false;
    CLI::App* exportApp = nullptr;
    CLI::App* importApp = nullptr;
};

// An empty name means that --format was not given; the missing value leaves the choice to the
// output's extension on export and to detection on import.
std::optional<ChapterFormat> namedFormat(const std::string& name) {
    if (name.empty()) return std::nullopt;
    return chapterFormatNamed(name);
}

// Returns the exit status, so that a caller can report and leave in one statement.
int reportFailure(const std::string& path, const std::string& reason) {
    std::cerr << path << ": " << reason << '\n';
    return exitFailure;
}

// Writes the chapters' pictures into the --images folder and gives the names the list uses for
// them. A list on standard output names them relative to the current folder, where it is most
// likely redirected to, and where `import` from standard input looks for them.
std::vector<std::string> exportPictures(const ChaptersOptions& options, const Chapters& chapters,
                                        ChapterFormat format, bool toStandardOutput) {
    // The names in the list are worked out from this folder: for the output out/ep1.vtt it is out.
    const std::filesystem::path listFolder =
        toStandardOutput ? std::filesystem::path(".")
                         : std::filesystem::path(options.output).parent_path();
    // Without --image-url there is no prefix at all, rather than an empty one, and the names stay
    // paths from the list.
    const std::optional<std::string> prefix =
        options.imageURL.empty() ? std::nullopt : std::optional(options.imageURL);
    ChapterPictures::Exported exported =
        ChapterPictures::exportTo(chapters, options.images, listFolder, prefix);
    const ChapterFormatInfo& info = chapterFormatInfo(format);
    if (info.namesPictures) return std::move(exported.names);
    // The pictures have been written by now even if the format cannot name them, so the user is
    // told; the empty result then keeps names out of the list.
    if (exported.written > 0)
        std::cerr << options.images << ": wrote " << exported.written
                  << (exported.written == 1 ? " chapter picture" : " chapter pictures")
                  << "; the format " << info.name << " has no place to name them\n";
    return {};
}

// Each step that can fail has its own try block, so that the message names the path at fault: the
// episode, the output or the pictures' folder.
int runExport(const ChaptersOptions& options) {
    std::optional<TaggedFile> episode;
    try {
        episode = TaggedFile::open(options.file, ReadFor::keeping, nullptr,
                                   reportRecoveryOf(options.file));
    } catch (const std::exception& error) {
        return reportFailure(options.file, failureReason(error, options.file));
    }
    // Without --format, the output's extension chooses ("chapters.vtt"), else Podcasting 2.0.
    const ChapterFormat format =
        chapterFormatForExport(namedFormat(options.format), options.output);
    // A single dash means the same as leaving --output out.
    const bool toStandardOutput = options.output.empty() || options.output == "-";
    // Refused before any picture is written.
    if (!toStandardOutput) {
        try {
            checkNotTheEpisode(options.output, options.file);
        } catch (const std::exception& error) {
            return reportFailure(options.output, failureReason(error));
        }
    }
    std::vector<std::string> pictures;
    if (!options.images.empty()) {
        // The pictures come before the list because the list needs their names. If this step
        // fails, no list is written.
        try {
            pictures = exportPictures(options, episode->tags.chapters, format, toStandardOutput);
        } catch (const std::exception& error) {
            return reportFailure(options.images, failureReason(error));
        }
    }
    if (toStandardOutput) {
        std::cout << ChapterList::render(episode->tags.chapters, format,
                                         std::filesystem::path(options.file).filename().string(),
                                         pictures)
                  << std::flush;
        return exitSuccess;
    }
    try {
        saveChapterFile(episode->tags.chapters, options.output, format, options.file, pictures);
    } catch (const std::exception& error) {
        return reportFailure(options.output, failureReason(error));
    }
    return exitSuccess;
}

// Counts compare old with new, as in "chapters: 3 -> 5", but the lines below show the new chapters
// alone. An empty link counts as none.
void printChapters(std::ostream& out, const std::string& file, const Chapters& before,
                   const Chapters& after) {
    out << file << "\n  chapters: " << before.size() << " -> " << after.size() << '\n';
    for (const ChapterMark& mark : after) {
        out << "  " << TimeText::format(mark.start, true) << "  " << mark.title;
        if (mark.url && !mark.url->empty()) out << "  <" << *mark.url << ">";
        if (mark.artwork) out << "  " << pictureMark;
        out << '\n';
    }
}

// The chapter file is read before the episode is opened, so a bad list ends the import with the
// episode untouched.
int runImport(const ChaptersOptions& options) {
    Chapters chapters;
    try {
        chapters = readChapterFile(options.chapters, namedFormat(options.format));
    } catch (const std::exception& error) {
        return reportFailure(options.chapters, failureReason(error));
    }
    try {
        const TaggedFile before = TaggedFile::open(options.file, ReadFor::keeping, nullptr,
                                                   reportRecoveryOf(options.file));
        // The unchanged `before` is still needed below, for the pictures note and for the old
        // count in a dry run.
        TaggedFile after = before;
        after.tags.chapters = normalized(std::move(chapters), after.duration);
        // An import leaves the chapter track as it is, and the Nero list has no place for links.
        if (after.format == AudioFormat::mp4) {
            // Counted after normalized() has run, so the number fits the chapters about to be
            // saved and not the raw list.
            const auto links = std::count_if(
                after.tags.chapters.begin(), after.tags.chapters.end(),
                [](const ChapterMark& mark) { return mark.url && !mark.url->empty(); });
            if (links > 0)
                std::cerr << options.file
                          << ": MP4 chapters hold links only in the QuickTime chapter track; "
                          << links << (links == 1 ? " link is" : " links are") << " left out.\n";
        }
        // Import has no option for the QuickTime chapter track, hence the default save options
        // here. Like the note on links, this one appears in a dry run too.
        if (const std::string note = mp4PicturesNote(before, after, {}); !note.empty())
            std::cerr << options.file << ": " << note << '\n';
        if (options.dryRun)
            printChapters(std::cout, options.file, before.tags.chapters, after.tags.chapters);
        else
            after.save(options.file, {}, {}, reportRecoveryOf(options.file), reportedWait());
    } catch (const std::exception& error) {
        return reportFailure(options.file, failureReason(error, options.file));
    }
    std::cout.flush();
    return exitSuccess;
}

std::string formatNames() {
    std::string names;
    for (const ChapterFormatInfo& info : chapterFormats())
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    return names;
}

// The help text and the check draw on the same table, so a format added there is both listed and
// accepted. A name outside it is refused during parsing, before chapterFormatNamed() could see it.
CLI::Option* addFormatOption(CLI::App& app, std::string& format, const std::string& help) {
    std::vector<std::string> names;
    for (const ChapterFormatInfo& info : chapterFormats()) names.emplace_back(info.name);
    return app.add_option("--format", format, help + " (" + formatNames() + ")")
        ->type_name("NAME")
        ->check(CLI::IsMember(names));
}

} // namespace

Chapters readChapterFile(const std::string& path, std::optional<ChapterFormat> format) {
    ChapterPictures::Loaded read = loadChapterFile(path, format);
    // What was found, since the format may have been guessed from the content.
    const ChapterFormatInfo& info = chapterFormatInfo(read.format);
    std::cerr << path << ": read " << read.chapters.size()
              << (read.chapters.size() == 1 ? " chapter" : " chapters") << " in the format "
              << info.name << " (" << info.label << ")\n";
    if (const std::string note = read.note(); !note.empty())
        std::cerr << path << ": " << note << '\n';
    // Moved out last, after the count and the note have been taken from `read`.
    return std::move(read.chapters);
}

// Gives a note when four things hold: the result is an MP4 file with its MP4 data present, the
// chapter track is not to be written, the chapters differ from those read, and at least one has a
// picture. With two such chapters the text ends in "2 pictures are left out."
std::string mp4PicturesNote(const TaggedFile& before, const TaggedFile& after,
                            const SaveOptions& options) {
    // Unchanged chapters leave the file's chapter track, and the pictures in it, as they were.
    if (after.format != AudioFormat::mp4 || !after.mp4 ||
        options.quickTimeChapters == SaveOptions::QuickTimeChapters::write ||
        after.tags.chapters == before.tags.chapters)
        return {};
    const std::size_t pictures = picturedChapters(after.tags.chapters);
    if (pictures == 0) return {};
    return "MP4 chapter pictures are written only with the QuickTime chapter track (set "
           "--qt-chapters); " +
           std::to_string(pictures) + (pictures == 1 ? " picture is" : " pictures are") +
           " left out.";
}

// The parser keeps references to the option strings and fills them after this function has
// returned. The callback therefore holds a share of the options object, which keeps it alive until
// the command has run.
Command addChaptersCommand(CLI::App& parent) {
    auto options = std::make_shared<ChaptersOptions>();
    CLI::App* chapters =
        parent.add_subcommand("chapters", "Export an episode's chapters or import a chapter file.");
    // Exactly one of the two must be given. The callback relies on this when it takes "not export"
    // to mean import.
    chapters->require_subcommand(1);

    CLI::App* exporting = chapters->add_subcommand(
        "export", "Write an episode's chapters as a chapter file (standard output by default).");
    exporting->add_option("FILE", options->file, "MP3, M4A, M4B or MP4 file")->required();
    // Both subcommands write to the same `file` and `format` fields, which cannot clash because
    // one of them is parsed per run.
    addFormatOption(*exporting, options->format,
                    "Chapter format; by default the output's extension or podcast-json");
    exporting->add_option("-o,--output", options->output, "Write to this file")->type_name("OUT");
    CLI::Option* images =
        exporting
            ->add_option("--images", options->images,
                         "Also write each chapter's picture into this folder (chapter-01.jpg…) "
                         "and name it in the list where the format has a place for it")
            ->type_name("DIR");
    // Given without --images, this option is a usage error, as there would be no pictures to name.
    exporting
        ->add_option("--image-url", options->imageURL,
                     "Name the pictures by this address followed by the file name (for "
                     "example https://example.com/ep1/) instead of their path from the list")
        ->type_name("PREFIX")
        ->needs(images);

    CLI::App* importing = chapters->add_subcommand(
        "import", "Replace an episode's chapters with those of a chapter file and save it.");
    importing->add_option("FILE", options->file, "MP3, M4A, M4B or MP4 file")->required();
    importing->add_option("CHAPTERS", options->chapters, "Chapter file (- reads standard input)")
        ->required();
    addFormatOption(*importing, options->format, "Chapter format; detected by default");
    importing->add_flag("--dry-run", options->dryRun,
                        "Print the chapters that would be written and write nothing");

    options->exportApp = exporting;
    options->importApp = importing;
    // Called after parsing; before that, parsed() could not tell which subcommand was chosen.
    return {chapters, [options] {
                return options->exportApp->parsed() ? runExport(*options) : runImport(*options);
            }};
}

} // namespace vellumark::cli
