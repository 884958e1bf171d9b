#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

namespace vellumark {

// The symbols the views use. Each comes from the desktop's icon theme where the theme has a
// fitting one, else from the SVGs bundled with the program, so a bare system looks the same.
enum class Symbol { musicNote, waveform, photo, plus, cupAndSaucer, waveformBadgePlus };

QIcon symbolIcon(Symbol symbol);
// The symbol drawn in one colour, as the desktop draws symbolic icons.
QPixmap symbolPixmap(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio = 1);
QIcon applicationIcon();

// Text that matters less: labels under names, hints, empty-list texts.
QColor secondaryColor(const QPalette& palette);
// The accent colour of the desktop (selection colour).
QColor accentColor(const QPalette& palette);

// Sizes relative to the desktop's body font.
QFont captionFont(const QFont& body);
QFont titleFont(const QFont& body);

} // namespace vellumark
