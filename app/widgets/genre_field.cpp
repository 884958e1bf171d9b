/*
 * Joins a free text field and a menu of ready genres into one widget. Typing and choosing both end
 * in genreEdited, while a value set through setText stays silent, so an owner can write its own
 * state back without starting a loop.
 */
#include "widgets/genre_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace vellumark {

const QStringList GenreField::suggestions = {QStringLiteral("Podcast"),   QStringLiteral("Speech"),
                                             QStringLiteral("Audiobook"), QStringLiteral("Comedy"),
                                             QStringLiteral("News"),      QStringLiteral("Talk"),
                                             QStringLiteral("Education")};

GenreField::GenreField(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), menuButton_(new QToolButton(this)) {
    edit_->setPlaceholderText(tr("Podcast"));
    // QLineEdit emits textEdited for the user's typing but not for setText(), which keeps outside
    // changes quiet.
    connect(edit_, &QLineEdit::textEdited, this, &GenreField::genreEdited);

    auto* menu = new QMenu(menuButton_);
    for (const QString& genre : suggestions)
        menu->addAction(genre, this, [this, genre] {
            // Through the field's own editing, so Ctrl+Z brings the typed text back.
            edit_->selectAll();
            // Replaces the selection made just above; without it the genre would land in the
            // middle of the old text.
            edit_->insert(genre);
            emit genreEdited(genre);
        });
    // Opened by hand rather than through setMenu(), which would add a second arrow.
    connect(menuButton_, &QToolButton::clicked, this, [this, menu] {
        // The button's lower left corner in screen coordinates, so the menu drops down below it.
        menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    });
    menu_ = menu;
    menuButton_->setAutoRaise(true);
    menuButton_->setArrowType(Qt::DownArrow);
    menuButton_->setToolTip(tr("Common podcast genres"));
    menuButton_->setAccessibleName(tr("Common podcast genres"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(edit_, 1);
    row->addWidget(menuButton_);
    // Focus given to the whole widget goes to the text field.
    setFocusProxy(edit_);
}

QString GenreField::text() const {
    return edit_->text();
}

void GenreField::setText(const QString& genre) {
    // Setting an equal text would still move the cursor to the end and clear the undo history.
    if (edit_->text() != genre) edit_->setText(genre);
}

} // namespace vellumark
