#pragma once

#include <QString>
#include <QStringList>

namespace vellumark {

// The desktop's shared list of recently used files (recently-used.xbel in the user's data
// folder), kept through GLib's bookmark file so other programs' entries survive and the list
// is replaced in one step.
class RecentDocuments {
public:
    explicit RecentDocuments(QString listFile = defaultListFile());
    static QString defaultListFile();

    // Adds the files (or refreshes their entries) as used now by this program, in one write.
    // False when the list could not be read or written; an unreadable list is left as it is.
    bool add(const QStringList& paths) const;
    bool add(const QString& path) const { return add(QStringList{path}); }
    // The local files in the list, in its order.
    QStringList paths() const;

private:
    QString listFile_;
};

} // namespace vellumark
