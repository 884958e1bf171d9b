/*
 * Moves chapter artwork between a chapter list and image files on disk. Loading goes through the
 * references in list order and splits them by scheme: web addresses are counted and skipped, file:
 * URLs are turned into paths, and paths go to a reader whose cache lasts for that one list.
 * Exporting works out the file names first, then makes the folder, checks the targets and only
 * then writes. That order matters, because a name refused by the check must stop the export while
 * the folder's pictures are still untouched.
 */
#include "chapters/chapter_pictures.h"

#include "base/text.h"
#include "chapters/chapter_list_error.h"
#include "io/errno_error.h"
#include "io/file_descriptor.h"
#include "io/safe_replace.h"
#include "records/failure_reason.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark::ChapterPictures {

namespace {

namespace fs = std::filesystem;

// The scheme of a URL ("https", "file"), lower-cased, or "" for a path.
std::string schemeOf(std::string_view reference) {
    // A colon after any character a scheme cannot hold belongs to a path: "pics/a:b.png" gives ""
    // because of the slash, while "a:b.png" gives "a" and is later counted as a web address.
    const std::size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(reference[0])) return {};
    for (char c : reference.substr(0, colon))
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
    return text::lowercased(reference.substr(0, colon));
}

// Gives -1 for anything but a hex digit, which percentDecoded takes as the sign to copy the "%"
// unchanged.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a "%" or "%4" at the end is copied as it
        // stands. "%20" gives 2 and 0, hence byte 32.
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (text[i] == '%' && high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The path a file: URL names; nothing when it names a file on another computer or no file.
std::optional<std::string> filePath(std::string_view url) {
    // The caller has already found the scheme, so there is a colon. The query and fragment are cut
    // off before decoding, which keeps a "%3F" or "%23" as part of the file name.
    std::string_view rest = url.substr(url.find(':') + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // Without a slash after the host, find gives npos and min turns it into the length, so
        // everything left is the host and the path comes out empty. Otherwise the slash stays, and
        // "//localhost/x" leaves "/x".
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        const std::string host = text::lowercased(rest.substr(0, slash));
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    std::string path = percentDecoded(rest);
    // A path cannot hold a zero byte: what follows one would silently be left off.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// The bytes of a picture a list names. The name comes from the list, not from the user, so only
// a regular file is read: opening a FIFO someone put there must not wait for a writer.
Bytes readNamedPicture(const fs::path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) throwErrno(path.string());
    // The checks look at the open descriptor, not the path, so they hold for the very file that is
    // read even if the name is given to another file meanwhile.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throwErrno(path.string());
    if (S_ISDIR(status.st_mode)) throwErrno(EISDIR, path.string());
    if (!S_ISREG(status.st_mode)) throw VellumarkError("Not a regular file");
    if (static_cast<std::uint64_t>(status.st_size) > maxArtworkSize)
        throwErrno(EFBIG, path.string());
    return readToEnd(file.get(), path.string(), static_cast<std::size_t>(status.st_size),
                     maxArtworkSize);
}

// Reads the pictures of one list, each file once.
class PictureReader {
public:
    explicit PictureReader(fs::path folder) : folder_(folder.empty() ? "." : std::move(folder)) {}

    Artwork read(const std::string& path, const std::string& reference, std::size_t index) {
        // An absolute path replaces folder_ here, while "pics/b.png" lands below it. The joined
        // path, as spelled, is the cache key.
        const fs::path resolved = folder_ / path;
        if (const auto known = read_.find(resolved.string()); known != read_.end())
            return known->second;
        const auto refuse = [&](const std::string& problem) {
            return ChapterListError("chapter " + std::to_string(index + 1),
                                    "the picture " + reference + " " + problem);
        };
        Bytes bytes;
        try {
            bytes = readNamedPicture(resolved);
        } catch (const std::exception& error) {
            throw refuse("cannot be read: " + failureReason(error));
        }
        // Checked outside the try block, so this message is not wrapped in "cannot be read", and
        // before the emplace, so the cache holds accepted images only.
        if (imageKind(bytes) == ImageKind::none) throw refuse("is not a PNG or JPEG image");
        return read_.emplace(resolved.string(), Artwork(std::move(bytes))).first->second;
    }

private:
    fs::path folder_;
    std::map<std::string, Artwork> read_;
};

std::string extensionFor(const Artwork& picture) {
    const std::string mime = text::lowercased(picture.mime);
    if (mime == "image/png") return "png";
    if (mime == "image/jpeg" || mime == "image/jpg") return "jpg";
    if (mime == "image/gif") return "gif";
    if (mime == "image/webp") return "webp";
    // Reached for an empty or unlisted MIME type: the bytes decide, and whatever does not sniff as
    // PNG is named "jpg".
    return Artwork::sniff(picture.bytes()) == "image/png" ? "png" : "jpg";
}

// Refuses a name in the pictures' folder that holds anything but a regular file.
void checkWritable(const fs::path& target) {
    struct stat status {};
    // lstat looks at a symbolic link itself, so a link is refused even when it points to a regular
    // file. ENOENT means the name is free; any other error stops the export.
    if (::lstat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        throwErrno(target.string());
    }
    if (!S_ISREG(status.st_mode))
        throw VellumarkError(target.filename().string() +
                             " is not a regular file, so no picture was written.");
}

void makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // What counts is whether a directory is there now, not what the creation reported. If there is
    // none and no error was set, the next line supplies one, so the exception never carries a
    // success code.
    if (fs::is_directory(folder)) return;
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    throw std::system_error(error, folder.string());
}

void writeBytes(int fd, ByteView bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked: if 4 of 10 are taken, the loop goes on with the
        // other 6. A call interrupted by a signal is simply repeated.
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) throwErrno("write");
        bytes = bytes.subspan(static_cast<std::size_t>(done));
    }
}

} // namespace

std::string Loaded::note() const {
    if (webAddresses == 0) return {};
    return std::to_string(webAddresses) +
           (webAddresses == 1 ? " chapter picture is a web address and was not fetched"
                              : " chapter pictures are web addresses and were not fetched");
}

Loaded load(ChapterList::Parsed parsed, const fs::path& folder) {
    Loaded loaded{parsed.format, std::move(parsed.chapters), 0};
    PictureReader reader(folder);
    // The picture list is empty when the file names none, so its own size has to bound the loop
    // too.
    for (std::size_t i = 0; i < parsed.pictures.size() && i < loaded.chapters.size(); ++i) {
        const std::string& reference = parsed.pictures[i];
        if (reference.empty()) continue;
        const std::string scheme = schemeOf(reference);
        std::optional<std::string> path = reference;
        if (scheme == "file") {
            path = filePath(reference);
            if (!path)
                throw ChapterListError("chapter " + std::to_string(i + 1),
                                       "the picture " + reference +
                                           " is not a file on this computer");
        } else if (!scheme.empty()) {
            ++loaded.webAddresses;
            continue;
        }
        loaded.chapters[i].artwork = reader.read(*path, reference, i);
    }
    return loaded;
}

std::string fileName(std::size_t index, std::size_t count, const Artwork& picture) {
    // Index 2 of 12 chapters gives "03", of 150 chapters "003". The equal widths make the names
    // sort in chapter order.
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    std::string number = std::to_string(index + 1);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return "chapter-" + number + "." + extensionFor(picture);
}

Exported exportTo(const Chapters& chapters, const fs::path& folder, const fs::path& listFolder,
                  const std::optional<std::string>& urlPrefix) {
    Exported exported;
    exported.names.resize(chapters.size());
    std::vector<std::string> files(chapters.size());
    for (std::size_t i = 0; i < chapters.size(); ++i)
        if (chapters[i].artwork) files[i] = fileName(i, chapters.size(), *chapters[i].artwork);
    // An empty entry in `files` marks a chapter without artwork. When all are empty, the export
    // ends before it would create a folder for nothing.
    if (std::all_of(files.begin(), files.end(), [](const auto& file) { return file.empty(); }))
        return exported;
    makeFolder(folder);
    for (const std::string& file : files)
        if (!file.empty()) checkWritable(folder / file);
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        if (files[i].empty()) continue;
        const fs::path target = folder / files[i];
        replaceFile(
            target, [&](int fd) { writeBytes(fd, chapters[i].artwork->bytes()); },
            AtLink::replaceLink);
        ++exported.written;
        // The prefix is joined as given, with no slash added. Without one, the folder "show/pics"
        // and the list folder "show" give "pics/chapter-01.png".
        exported.names[i] =
            urlPrefix
                ? *urlPrefix + files[i]
                : fs::relative(target, listFolder.empty() ? "." : listFolder).generic_string();
    }
    return exported;
}

} // namespace vellumark::ChapterPictures
