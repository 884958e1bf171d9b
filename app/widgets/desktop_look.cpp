/*
 * Gives the views icons, tinted symbols, colours and fonts that follow the desktop. A symbol goes
 * from its enum value through a table to a theme icon or a bundled SVG, and symbolPixmap then
 * paints it in one colour and keeps the result in Qt's global pixmap cache. The colours and fonts
 * are derived from the palette or font passed in, so callers ask again when those change.
 */
#include "widgets/desktop_look.h"

#include <QPainter>
#include <QPixmapCache>
#include <array>

// The icons live in a static library: its resources are registered by hand, once.
static void registerBundledIcons() {
    // A static local runs its initialiser on the first call and not again. The function sits
    // outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool registered = [] {
        Q_INIT_RESOURCE(vellumark);
        return true;
    }();
    (void)registered;
}

namespace vellumark {

namespace {

struct SymbolSource {
    const char* themeName; // empty: no theme icon fits
    const char* bundled;
};

// Indexed by the value of Symbol, so the rows must keep the enum's order: photo is 2 and finds the
// third row.
constexpr std::array<SymbolSource, 6> sources{{
    {"audio-x-generic-symbolic", ":/icons/music-note.svg"},
    {"", ":/icons/waveform.svg"},
    {"image-x-generic-symbolic", ":/icons/photo.svg"},
    {"list-add-symbolic", ":/icons/plus.svg"},
    {"", ":/icons/cup-and-saucer.svg"},
    {"", ":/icons/waveform-badge-plus.svg"},
}};

} // namespace

QIcon symbolIcon(Symbol symbol) {
    registerBundledIcons();
    const SymbolSource& source = sources.at(std::size_t(symbol));
    const QIcon bundled(QString::fromLatin1(source.bundled));
    if (*source.themeName == '\0') return bundled;
    return QIcon::fromTheme(QString::fromLatin1(source.themeName), bundled);
}

QPixmap symbolPixmap(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio) {
    // Device pixels: size 16 at ratio 1.5 gives 24.
    const int pixels = qRound(size * devicePixelRatio);
    // The ratio is not part of the key: 16 at ratio 2 and 32 at ratio 1 share one entry of 32
    // pixels. That is why the ratio is set again on each hit.
    const QString key =
        QStringLiteral("vellumark-symbol-%1-%2-%3").arg(int(symbol)).arg(pixels).arg(color.rgba());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        cached.setDevicePixelRatio(devicePixelRatio);
        return cached;
    }
    QPixmap shape = symbolIcon(symbol).pixmap(QSize(pixels, pixels));
    QPixmap tinted(shape.size());
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(0, 0, shape);
    // SourceIn keeps the alpha already drawn and takes the colour from the fill, so the icon's own
    // colours disappear and its soft edges stay.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    QPixmapCache::insert(key, tinted);
    tinted.setDevicePixelRatio(devicePixelRatio);
    return tinted;
}

QIcon applicationIcon() {
    registerBundledIcons();
    return QIcon::fromTheme(QStringLiteral("io.github.vellumark.Vellumark"),
                            QIcon(QStringLiteral(":/icons/vellumark.svg")));
}

QColor secondaryColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    // Replaces the alpha instead of scaling it, so applying this to its own result changes
    // nothing.
    color.setAlphaF(0.6f);
    return color;
}

QColor accentColor(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

QFont captionFont(const QFont& body) {
    QFont font = body;
    // A 10 point body font gives 8.5 points.
    font.setPointSizeF(body.pointSizeF() * 0.85);
    return font;
}

QFont titleFont(const QFont& body) {
    QFont font = body;
    font.setPointSizeF(body.pointSizeF() * 1.3);
    return font;
}

} // namespace vellumark
