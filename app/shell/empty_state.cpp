/*
 * Lays out a centred column of symbol, title, button and hint once, in the constructor, with fonts
 * and colours derived from the widget's own. The button and the Return and Enter shortcuts share
 * one path: each ends in a click of the button, which calls Workspace::showOpenPanel.
 */
#include "shell/empty_state.h"

#include "model/workspace.h"
#include "widgets/desktop_look.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vellumark {

namespace {

constexpr int symbolSide = 46;

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // A label draws its text in WindowText, so only that role changes and the rest of the palette
    // stays.
    palette.setColor(QPalette::WindowText, secondaryColor(palette));
    label->setPalette(palette);
    return label;
}

} // namespace

EmptyState::EmptyState(Workspace& workspace, QWidget* parent)
    : QWidget(parent), open_(new QPushButton(tr("Open…"), this)) {
    setObjectName("emptyState");
    auto* symbol = new QLabel(this);
    symbol->setObjectName("emptyStateSymbol");
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(symbolPixmap(Symbol::waveformBadgePlus, symbolSide, secondaryColor(palette()),
                                   devicePixelRatioF()));

    auto* title = new QLabel(tr("Drop MP3 or M4A episodes here"), this);
    title->setObjectName("emptyStateTitle");
    title->setFont(titleFont(font()));
    title->setAlignment(Qt::AlignCenter);

    open_->setObjectName("emptyStateOpen");
    open_->setDefault(true);
    connect(open_, &QPushButton::clicked, &workspace, &Workspace::showOpenPanel);
    // The window's default action: Return opens the panel while this is shown.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt gives a default button Return only inside a dialog, so this widget needs shortcuts of
        // its own, one each for the main and the keypad key. They do not fire while the widget is
        // hidden.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, open_, &QPushButton::click);
    }

    auto* hint = secondaryLabel(tr("Tags are written straight into the file. Nothing is uploaded."),
                                captionFont(font()), this);
    hint->setObjectName("emptyStateHint");

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    // Equal stretches above and below keep the column in the middle at any height.
    layout->addStretch();
    layout->addWidget(symbol);
    layout->addWidget(title);
    layout->addWidget(open_, 0, Qt::AlignHCenter);
    layout->addWidget(hint);
    layout->addStretch();
}

} // namespace vellumark
