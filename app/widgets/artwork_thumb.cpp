/*
 * Decodes cover bytes, crops images to squares and paints them as rounded thumbnails, with a
 * placeholder for a null image. A missing or unreadable cover becomes a null QImage, which the
 * cropping and painting functions accept. The widget decodes once in setArtwork and keeps the
 * image, so a repaint does not decode again.
 */
#include "widgets/artwork_thumb.h"

#include "widgets/desktop_look.h"

#include <QPainter>
#include <QPainterPath>

namespace vellumark {

QImage decodeArtwork(const std::optional<Artwork>& artwork) {
    if (!artwork) return {};
    const ByteView bytes = artwork->bytes();
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
}

// Scales until the shorter side fits, then cuts the middle: 3000×2000 at side 100 becomes 150×100
// and is copied from x = 25.
QImage thumbnailImage(const QImage& image, int side) {
    if (image.isNull() || side <= 0) return {};
    const QImage filled =
        image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
}

void paintArtworkThumb(QPainter& painter, const QRectF& square, const QImage& image,
                       const QPalette& palette) {
    const qreal radius = square.width() * 0.125;
    QPainterPath rounded;
    rounded.addRoundedRect(square, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull()) {
        painter.setClipPath(rounded);
        // The target may reach past the square, and the clip path cuts it: a 400×200 image in a
        // 100 px square is drawn 200×100, losing 50 at each end.
        const QSizeF filled =
            QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), filled);
        target.moveCenter(square.center());
        painter.drawImage(target, image);
    } else {
        QColor faint = palette.color(QPalette::WindowText);
        faint.setAlphaF(0.08f);
        painter.fillPath(rounded, faint);
        const int symbolSide = qMax(1, qRound(square.width() * 0.4));
        // The symbol is requested for the device's pixel ratio, while the target below stays in
        // logical units.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QPixmap symbol =
            symbolPixmap(Symbol::photo, symbolSide, secondaryColor(palette), ratio);
        QRectF target(0, 0, symbolSide, symbolSide);
        target.moveCenter(square.center());
        painter.drawPixmap(target, symbol, symbol.rect());
    }
    painter.restore();
}

ArtworkThumb::ArtworkThumb(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
}

void ArtworkThumb::setArtwork(const std::optional<Artwork>& artwork) {
    image_ = decodeArtwork(artwork);
    update();
}

void ArtworkThumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintArtworkThumb(painter, QRectF(rect()), image_, palette());
}

} // namespace vellumark
