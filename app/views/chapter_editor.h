#pragma once

#include "records/chapter_mark.h"

#include <QWidget>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;

namespace vellumark {

class ChapterTableModel;

// The chapter grid of an episode: start times as clock text, titles, links (MP3 only),
// delete, "Add Chapter", "Sort by Time" and the chapter file buttons. One table view, so long
// audiobooks stay quick.
class ChapterEditor : public QWidget {
    Q_OBJECT
public:
    ChapterEditor(bool allowsURLs, std::optional<std::int64_t> duration, QWidget* parent = nullptr);

    // Shows a list set from outside (a revert, a template); emits nothing.
    void setChapters(const Chapters& chapters);
    const Chapters& chapters() const;

    QTableView* table() const { return table_; }
    ChapterTableModel* model() const { return model_; }
    // The text telling why a typed start was turned away, empty when none is shown.
    QString rejection() const;

    void addChapter();
    void sortChapters();

signals:
    void chaptersEdited(const Chapters& chapters);
    // "Import Chapters…" and "Export Chapters…": the file work belongs to the episode.
    void importRequested();
    void exportRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshLayout();

    std::optional<std::int64_t> duration_;
    ChapterTableModel* model_;
    QTableView* table_;
    QLabel* empty_;
    QLabel* rejection_;
    QPushButton* sortButton_;
};

} // namespace vellumark
