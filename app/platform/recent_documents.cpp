/*
 * add() reads the whole list into memory, inserts or refreshes one entry per path and writes the
 * file back once, while paths() only reads and turns URIs into file names. Both start from load(),
 * and the object keeps nothing but the list's path, so each call sees what other programs have
 * stored since the last one. Strings and bookmark files from GLib are freed by the two deleters
 * below; errors and the URI array are freed by hand.
 */
#include "platform/recent_documents.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <glib.h>
#include <memory>

namespace vellumark {
namespace {

struct BookmarkFileFree {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

constexpr const char* applicationName = "vellumark";
constexpr const char* applicationExec = "vellumark %u";

// The list as stored; an absent file is an empty list, an unreadable one gives nothing.
BookmarkFile load(const QString& listFile) {
    BookmarkFile bookmarks(g_bookmark_file_new());
    if (!QFileInfo::exists(listFile)) return bookmarks;
    GError* error = nullptr;
    if (g_bookmark_file_load_from_file(bookmarks.get(), QFile::encodeName(listFile).constData(),
                                       &error))
        return bookmarks;
    // A failed load always sets the error. The null result stops add() before it writes, so a list
    // that did not parse is not replaced by a nearly empty one.
    g_error_free(error);
    return nullptr;
}

} // namespace

RecentDocuments::RecentDocuments(QString listFile) : listFile_(std::move(listFile)) {}

QString RecentDocuments::defaultListFile() {
    return QFile::decodeName(g_get_user_data_dir()) + QStringLiteral("/recently-used.xbel");
}

bool RecentDocuments::add(const QStringList& paths) const {
    const BookmarkFile bookmarks = load(listFile_);
    if (!bookmarks) return false;
    const QMimeDatabase mimeTypes;
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const std::unique_ptr<char, GFree> uri(
            g_filename_to_uri(QFile::encodeName(absolute).constData(), nullptr, nullptr));
        // Nothing is written yet, so one failing path drops the whole batch.
        if (!uri) return false;
        const QByteArray mimeType = mimeTypes.mimeTypeForFile(absolute).name().toUtf8();
        g_bookmark_file_set_mime_type(bookmarks.get(), uri.get(), mimeType.constData());
        // For a file already listed under this name, GLib raises the use count and renews the time
        // instead of adding a second entry.
        g_bookmark_file_add_application(bookmarks.get(), uri.get(), applicationName,
                                        applicationExec);
    }

    const QByteArray listFile = QFile::encodeName(listFile_);
    const std::unique_ptr<char, GFree> folder(g_path_get_dirname(listFile.constData()));
    // If this fails, the write below fails too and add() returns false.
    g_mkdir_with_parents(folder.get(), 0700);
    GError* error = nullptr;
    if (g_bookmark_file_to_file(bookmarks.get(), listFile.constData(), &error)) return true;
    g_error_free(error);
    return false;
}

QStringList RecentDocuments::paths() const {
    QStringList found;
    const BookmarkFile bookmarks = load(listFile_);
    if (!bookmarks) return found;
    gsize count = 0;
    char** uris = g_bookmark_file_get_uris(bookmarks.get(), &count);
    for (gsize i = 0; i < count; ++i) {
        const std::unique_ptr<char, GFree> filename(g_filename_from_uri(uris[i], nullptr, nullptr));
        // A URI that is not a local file, such as an http one, gives null and is left out.
        if (filename) found << QFile::decodeName(filename.get());
    }
    g_strfreev(uris);
    return found;
}

} // namespace vellumark
