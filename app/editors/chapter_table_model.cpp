/*
 * Presents a chapter list to the grid as rows and columns, and is the one path by which the grid's
 * edits reach that list. Reads go through chapters() and writes through edit(), which both pick
 * the attached source or the model's own list. An edit first changes the list, then tells the
 * views which cells or rows changed, and last emits chaptersEdited. Calls that find nothing to
 * change stop early without that signal. Chapters are found by id wherever a caller may hold on to
 * them longer than a row number stays valid.
 */
#include "editors/chapter_table_model.h"

#include "base/time_text.h"

#include <QFontDatabase>

namespace vellumark {

ChapterTableModel::ChapterTableModel(bool allowsURLs, QObject* parent)
    : QAbstractTableModel(parent), allowsURLs_(allowsURLs) {}

void ChapterTableModel::setChapters(const Chapters& chapters) {
    beginResetModel();
    // chapters() prefers an attached source, so it has to be dropped for the model's own list to
    // show.
    source_ = {};
    own_ = chapters;
    endResetModel();
}

void ChapterTableModel::attach(ChapterSource source) {
    beginResetModel();
    source_ = std::move(source);
    own_.clear();
    endResetModel();
}

// Nothing is stored here: the empty reset makes the views drop their indexes and ask for all rows
// again, which they need when the number or order of chapters changed unseen.
void ChapterTableModel::reload() {
    beginResetModel();
    endResetModel();
}

// Passes the change to the source when there is one, or applies it to own_. editing_ is true just
// for the duration of the call, so whoever hears of the change from the source can ask isEditing()
// and tell the table's own edit from an outside one.
void ChapterTableModel::edit(const std::function<void(Chapters&)>& change) {
    editing_ = true;
    if (source_.edit)
        source_.edit(change);
    else
        change(own_);
    editing_ = false;
}

void ChapterTableModel::setAllowsURLs(bool allowsURLs) {
    // A reset drops the selection and any open editor, so it is avoided when the setting stays the
    // same.
    if (allowsURLs == allowsURLs_) return;
    beginResetModel();
    allowsURLs_ = allowsURLs;
    endResetModel();
}

// Turns a visible column into its kind by stepping over the hidden link column. Without links,
// column 3 is still title, but 4 becomes 5, which is remove. The enum's order is the column order,
// and the cast depends on that.
ChapterTableModel::Column ChapterTableModel::columnKind(int column) const {
    constexpr int link = static_cast<int>(Column::link);
    if (!allowsURLs_ && column >= link) ++column;
    return static_cast<Column>(column);
}

// The reverse of columnKind. Without links, title stays 3, remove goes from 5 to 4, and link
// itself has no column.
int ChapterTableModel::columnOf(Column kind) const {
    const int column = static_cast<int>(kind);
    if (allowsURLs_ || kind < Column::link) return column;
    return kind == Column::link ? -1 : column - 1;
}

// A table has no rows below its cells, so a valid parent gives 0, as Qt's model rules ask.
int ChapterTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(chapters().size());
}

int ChapterTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : (allowsURLs_ ? 6 : 5);
}

void ChapterTableModel::setPlayUnavailable(const QString& reason) {
    if (reason == playUnavailable_) return;
    playUnavailable_ = reason;
    // Play is column 0 with or without links, so only that column is redrawn. An empty list has no
    // last row to name and sends nothing.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVariant ChapterTableModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the current list, since the source's chapters can shrink while a
    // view still holds an older index.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ChapterMark& mark = chapters()[static_cast<std::size_t>(index.row())];
    const bool first = index.row() == 0;
    switch (columnKind(index.column())) {
    case Column::play:
        // Drawn by the grid's delegate.
        if (role == Qt::AccessibleTextRole) return tr("Play from this chapter");
        if (role == Qt::ToolTipRole)
            return playUnavailable_.isEmpty() ? tr("Play from this chapter’s start")
                                              : playUnavailable_;
        break;
    case Column::start:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString::fromStdString(TimeText::format(mark.start, true));
        if (role == Qt::ToolTipRole)
            return first ? tr("The first chapter always starts the episode.") : tr("h:mm:ss.mmm");
        if (role == Qt::FontRole) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case Column::picture:
        // Drawn by the grid's delegate; told in words to assistive technology.
        if (role == Qt::AccessibleTextRole) return mark.artwork ? tr("Picture") : tr("No picture");
        if (role == Qt::ToolTipRole)
            return mark.artwork ? tr("Chapter picture") : tr("Drop an image to set a picture");
        break;
    case Column::title:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString::fromStdString(mark.title);
        break;
    case Column::link:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString::fromStdString(mark.url.value_or(""));
        break;
    case Column::remove:
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) return tr("Delete chapter");
        break;
    }
    return {};
}

QVariant ChapterTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (columnKind(section)) {
    case Column::play:
        return QString();
    case Column::start:
        return tr("Start");
    case Column::picture:
        return tr("Picture");
    case Column::title:
        return tr("Title");
    case Column::link:
        return tr("Link");
    case Column::remove:
        return QString();
    }
    return {};
}

Qt::ItemFlags ChapterTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Column kind = columnKind(index.column());
    // Leaving out the enabled and editable flags is also what makes setData refuse this cell.
    // setStart does not ask for flags and can still move the first chapter.
    if (kind == Column::start && index.row() == 0) return Qt::ItemIsSelectable; // shown disabled
    if (kind == Column::play)
        return playUnavailable_.isEmpty() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                          : Qt::ItemIsSelectable;
    if (kind == Column::remove || kind == Column::picture)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Takes the text of a closing or typing editor. True means the value now stands, including when it
// was already there; false means the cell cannot be edited or the start could not be read. An
// unchanged value returns before edit, so leaving a field untouched is not announced as an edit.
bool ChapterTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const auto row = static_cast<std::size_t>(index.row());
    // A reference into the live list, good for comparing with the old value before edit runs and
    // not used after it.
    const ChapterMark& mark = chapters()[row];
    const std::string text = value.toString().toStdString();
    switch (columnKind(index.column())) {
    case Column::start: {
        const std::optional<std::int64_t> start = TimeText::parse(text);
        if (!start) {
            emit startRejected();
            emit dataChanged(index, index); // the field shows the kept start again
            return false;
        }
        // Sent even when the start is the same as before, so that a message left by an earlier
        // rejected text can go away.
        emit startAccepted();
        if (*start == mark.start) return true;
        // The list is not sorted here, so the row keeps its place under the editor even if the new
        // start belongs elsewhere.
        edit([&](Chapters& list) { list[row].start = *start; });
        break;
    }
    case Column::title:
        if (text == mark.title) return true;
        edit([&](Chapters& list) { list[row].title = text; });
        break;
    case Column::link: {
        // The absent value matters to the comparison: an empty field on a chapter without a link
        // equals what is stored, and so counts as no edit.
        std::optional<std::string> url;
        if (!text.empty()) url = text; // a cleared field stores no link
        if (url == mark.url) return true;
        edit([&](Chapters& list) { list[row].url = url; });
        break;
    }
    case Column::play:
    case Column::picture:
    case Column::remove:
        return false;
    }
    emit dataChanged(index, index);
    emit chaptersEdited(chapters());
    return true;
}

void ChapterTableModel::removeChapter(int row) {
    if (row < 0 || row >= rowCount()) return;
    // Qt wants this announced while the row still exists, and endRemoveRows once it is gone, so
    // the edit has to stay between the two.
    beginRemoveRows({}, row, row);
    // The id is copied because erasing shifts later chapters forward, and a reference into the
    // list would then show another chapter's id in the middle of the comparison.
    const UUID id = chapters()[static_cast<std::size_t>(row)].id;
    edit([&](Chapters& list) {
        std::erase_if(list, [&](const ChapterMark& mark) { return mark.id == id; });
    });
    endRemoveRows();
    // The new first row's start cell is no longer editable.
    if (row == 0 && rowCount() > 0) emit dataChanged(index(0, 0), index(0, columnCount() - 1));
    emit chaptersEdited(chapters());
}

int ChapterTableModel::rowOf(const UUID& id) const {
    const Chapters& list = chapters();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const ChapterMark& mark) { return mark.id == id; });
    return found == list.end() ? -1 : int(found - list.begin());
}

// Does nothing for an unknown id or an equal start, so repeated calls with one value send no
// signals.
void ChapterTableModel::setStart(const UUID& id, std::int64_t start) {
    const int row = rowOf(id);
    if (row < 0 || chapters()[std::size_t(row)].start == start) return;
    edit([&](Chapters& chapters) { chapters[std::size_t(row)].start = start; });
    const QModelIndex cell = index(row, columnOf(Column::start));
    emit dataChanged(cell, cell);
    emit chaptersEdited(chapters());
}

bool ChapterTableModel::setPicture(const UUID& id, const std::optional<Artwork>& picture) {
    const int row = rowOf(id);
    if (row < 0) return false;
    // An equal picture counts as success without an edit; only an unknown id gives false.
    if (chapters()[std::size_t(row)].artwork == picture) return true;
    edit([&](Chapters& chapters) { chapters[std::size_t(row)].artwork = picture; });
    const QModelIndex cell = index(row, columnOf(Column::picture));
    emit dataChanged(cell, cell);
    emit chaptersEdited(chapters());
    return true;
}

// Any number of rows may come, go or move, which just a full reset can describe. The new list is
// moved in while the reset is open, and chaptersEdited waits until the views are consistent again.
void ChapterTableModel::replaceChapters(Chapters chapters) {
    beginResetModel();
    edit([&](Chapters& list) { list = std::move(chapters); });
    endResetModel();
    emit chaptersEdited(this->chapters());
}

} // namespace vellumark
