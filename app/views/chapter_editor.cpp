/*
 * Shows a chapter list as an editable table and turns typing, clicks and keys into edits of the
 * table model, which holds the list. Text typed into a delegate's line edit goes to the model, and
 * the model's signals come back to fit the layout, show or hide the rejection text and tell the
 * owner. Adding and sorting change a copy of the list and give it back whole. Lists from outside
 * come in through setChapters.
 */
#include "views/chapter_editor.h"

#include "base/time_text.h"
#include "views/chapter_list.h"
#include "views/chapter_table_model.h"
#include "views/desktop_look.h"
#include "views/form_section.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace vellumark {

namespace {

constexpr int startWidth = 96;
constexpr int visibleRowsAtMost = 12;

// Line edits for the cells: titles and links write on every keystroke, a start on Return or
// when the field is left; Return in a start field also sorts.
class ChapterFieldDelegate : public QStyledItemDelegate {
public:
    ChapterFieldDelegate(const ChapterTableModel& model, std::function<void()> startSubmitted,
                         QObject* parent)
        : QStyledItemDelegate(parent), model_(model), startSubmitted_(std::move(startSubmitted)) {}

    // Returning no editor for the remove column means that the AllEditTriggers setting opens
    // nothing there, and a click on the cell is left to the table's clicked signal.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        switch (model_.columnKind(index.column())) {
        // The placeholder also marks the field as a start: eventFilter compares it, so both places
        // must hold the same text. Keystrokes are not committed here, as a half-typed time would
        // reach the model and could be rejected.
        case ChapterTableModel::Column::start:
            edit->setPlaceholderText(QStringLiteral("0:00"));
            edit->setFont(index.data(Qt::FontRole).value<QFont>());
            edit->setAccessibleName(tr("Start"));
            edit->setToolTip(index.data(Qt::ToolTipRole).toString());
            break;
        case ChapterTableModel::Column::title:
            edit->setAccessibleName(tr("Title"));
            // textEdited fires for typing but not for setText, so filling the field from the model
            // writes nothing back. The cast is needed because createEditor is const and commitData
            // is not.
            connect(edit, &QLineEdit::textEdited, this, [this, edit] {
                emit const_cast<ChapterFieldDelegate*>(this)->commitData(edit);
            });
            break;
        case ChapterTableModel::Column::link:
            edit->setPlaceholderText(QStringLiteral("https://"));
            edit->setAccessibleName(tr("Link"));
            connect(edit, &QLineEdit::textEdited, this, [this, edit] {
                emit const_cast<ChapterFieldDelegate*>(this)->commitData(edit);
            });
            break;
        case ChapterTableModel::Column::remove:
            return nullptr;
        }
        return edit;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // An empty link cell shows its placeholder, as the field would.
        if (model_.columnKind(index.column()) == ChapterTableModel::Column::link &&
            option->text.isEmpty()) {
            option->text = QStringLiteral("https://");
            option->palette.setColor(QPalette::Text,
                                     option->palette.color(QPalette::PlaceholderText));
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (model_.columnKind(index.column()) != ChapterTableModel::Column::remove)
            return QStyledItemDelegate::paint(painter, option, index);
        // A minus in a circle, drawn so it shows with any icon theme or none.
        const qreal side = std::min<qreal>(14, option.rect.height() - 6);
        // The side is 14 px at most and leaves 3 px above and below in a low row: a row 18 px high
        // gives 12.
        QRectF circle(0, 0, side, side);
        circle.moveCenter(QRectF(option.rect).center());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(secondaryColor(option.palette), 1.2));
        painter->drawEllipse(circle);
        const qreal inset = side * 0.28;
        painter->drawLine(QPointF(circle.left() + inset, circle.center().y()),
                          QPointF(circle.right() - inset, circle.center().y()));
        painter->restore();
    }

protected:
    // Return in a start field is handled here instead of in the base class. The commit comes
    // first, so the sort finds the new start in the model; NoHint then closes the field without
    // opening a neighbour. Other keys and fields go on to the base class.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* edit = qobject_cast<QLineEdit*>(object);
        if (edit && event->type() == QEvent::KeyPress &&
            edit->placeholderText() == QStringLiteral("0:00")) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                emit commitData(edit);
                emit closeEditor(edit, QAbstractItemDelegate::NoHint);
                startSubmitted_();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    const ChapterTableModel& model_;
    std::function<void()> startSubmitted_;
};

} // namespace

ChapterEditor::ChapterEditor(bool allowsURLs, std::optional<std::int64_t> duration, QWidget* parent)
    : QWidget(parent), duration_(duration), model_(new ChapterTableModel(allowsURLs, this)),
      table_(new QTableView(this)), empty_(new QLabel(tr("No chapters."), this)),
      rejection_(new QLabel(QString::fromUtf8(TimeText::rejection.data(),
                                              static_cast<qsizetype>(TimeText::rejection.size())),
                            this)),
      sortButton_(new QPushButton(tr("Sort by Time"), this)) {
    table_->setModel(model_);
    // setItemDelegate takes no ownership; the table, as parent, deletes the delegate.
    table_->setItemDelegate(new ChapterFieldDelegate(
        *model_,
        [this] {
            // Queued, so the list is replaced only after the key event that asked for it has been
            // handled.
            QMetaObject::invokeMethod(this, &ChapterEditor::sortChapters, Qt::QueuedConnection);
        },
        table_));
    table_->setAccessibleName(tr("Chapters"));
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // A cell opens for editing as soon as it becomes current, without a double click.
    table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setWordWrap(false);
    table_->setTabKeyNavigation(false); // Tab leaves the grid; arrow keys move in it
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This sets the mode of all sections, so it must come before the two fixed ones, and after
    // setModel, which gives the header its sections. Title and link share the width left over.
    header->setSectionResizeMode(QHeaderView::Stretch);
    const int start = model_->columnOf(ChapterTableModel::Column::start);
    const int remove = model_->columnOf(ChapterTableModel::Column::remove);
    header->setSectionResizeMode(start, QHeaderView::Fixed);
    header->resizeSection(start, startWidth);
    header->setSectionResizeMode(remove, QHeaderView::Fixed);
    header->resizeSection(remove, 32);

    auto removeAt = [this, remove](const QModelIndex& index) {
        if (index.column() == remove) model_->removeChapter(index.row());
    };
    connect(table_, &QTableView::clicked, this, removeAt);
    table_->installEventFilter(this);

    useSecondaryLook(empty_);
    QPalette warning = rejection_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC0, 0x1C, 0x28)); // the desktop's error red
    rejection_->setPalette(warning);
    rejection_->setVisible(false);

    // The layout is fitted before the signal goes on, so listeners find the table already at the
    // height for the new list.
    connect(model_, &ChapterTableModel::chaptersEdited, this, [this](const Chapters& chapters) {
        refreshLayout();
        emit chaptersEdited(chapters);
    });
    connect(model_, &ChapterTableModel::startRejected, rejection_, &QLabel::show);
    connect(model_, &ChapterTableModel::startAccepted, rejection_, &QLabel::hide);

    auto* addButton = new QPushButton(tr("Add Chapter"), this);
    connect(addButton, &QPushButton::clicked, this, &ChapterEditor::addChapter);
    connect(sortButton_, &QPushButton::clicked, this, &ChapterEditor::sortChapters);
    auto* importButton = new QPushButton(tr("Import Chapters…"), this);
    connect(importButton, &QPushButton::clicked, this, &ChapterEditor::importRequested);
    auto* exportButton = new QPushButton(tr("Export Chapters…"), this);
    connect(exportButton, &QPushButton::clicked, this, &ChapterEditor::exportRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(sortButton_);
    buttons->addStretch();
    buttons->addWidget(importButton);
    buttons->addWidget(exportButton);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(empty_);
    column->addWidget(table_);
    column->addWidget(rejection_);
    column->addLayout(buttons);
    refreshLayout();
}

// An owner that answers chaptersEdited by handing the same list back stops at the comparison, so
// typing goes on undisturbed. A different list also clears the rejection, which was about the old
// one.
void ChapterEditor::setChapters(const Chapters& chapters) {
    if (chapters == model_->chapters()) return; // keeps an open cell editor open
    model_->setChapters(chapters);
    rejection_->hide();
    refreshLayout();
}

const Chapters& ChapterEditor::chapters() const {
    return model_->chapters();
}

// isVisibleTo asks whether the label would show if this editor did, so the answer holds even while
// the window is not on screen.
QString ChapterEditor::rejection() const {
    return rejection_->isVisibleTo(this) ? rejection_->text() : QString();
}

// Works on a copy, since the model gives out its list as const. The namespace is spelled out
// because this member hides the free function of the same name.
void ChapterEditor::addChapter() {
    Chapters chapters = model_->chapters();
    vellumark::addChapter(chapters, duration_);
    model_->replaceChapters(std::move(chapters));
}

void ChapterEditor::sortChapters() {
    Chapters chapters = model_->chapters();
    vellumark::sortChapters(chapters);
    model_->replaceChapters(std::move(chapters));
}

// Only keys that reach the table itself count: while a cell's field has the focus, Delete edits
// the text in it. Without a current cell the key passes on.
bool ChapterEditor::eventFilter(QObject* watched, QEvent* event) {
    // Without a mouse: Delete removes the chapter of the current row.
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        table_->currentIndex().isValid()) {
        model_->removeChapter(table_->currentIndex().row());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Either the label or the table shows, not both. The height fits whole rows: 3 chapters give the
// header, 3 rows and both frame edges, while 20 give 12 rows and scroll. The hidden vertical
// header still supplies the row height.
void ChapterEditor::refreshLayout() {
    const int rows = model_->rowCount();
    empty_->setVisible(rows == 0);
    table_->setVisible(rows > 0);
    sortButton_->setVisible(rows >= 2);
    const int rowHeight = table_->verticalHeader()->defaultSectionSize();
    const int shown = std::min(rows, visibleRowsAtMost);
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + shown * rowHeight +
                           2 * table_->frameWidth());
}

} // namespace vellumark
