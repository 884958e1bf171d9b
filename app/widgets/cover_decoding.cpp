/*
 * Reads cover bytes into images, pixel sizes and covers ready to store. Bytes that look like HEIF
 * go to their own decoder and others to QImageReader; empty or unreadable input gives a null
 * image, an empty size or nullopt. ArtworkWell runs several of these functions on a worker thread,
 * so nothing here may touch widgets.
 */
#include "widgets/cover_decoding.h"

#include "widgets/artwork_thumb.h"
#include "widgets/heif_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <memory>

namespace vellumark {

namespace {

// Nothing is copied, so the bytes must outlive the array and the reader working on it.
QByteArray wrapped(ByteView bytes) {
    // Read-only view: QBuffer never writes through it.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
}

// A limit of 0 or less means none. At 264, 4000×3000 becomes 264×198, and 5000×10 would round to
// 264×0, so each side is kept at 1 or more.
QSize fittedSize(QSize size, int maxSide) {
    if (maxSide <= 0 || (size.width() <= maxSide && size.height() <= maxSide)) return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo({1, 1});
}

// JPEG has no transparency: see-through parts become white, not black.
QImage withoutTransparency(const QImage& image) {
    if (!image.hasAlphaChannel()) return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

} // namespace

QImage decodeCoverImage(ByteView bytes, int maxSide) {
    if (bytes.empty()) return {};
    if (looksLikeHeif(bytes)) {
        const QImage image = decodeHeif(bytes);
        if (image.isNull()) return image;
        const QSize size = fittedSize(image.size(), maxSide);
        return size == image.size()
                   ? image
                   : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray data = wrapped(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Turns the image as its orientation data says. The scaled size applies before that turn,
    // which is fine because the limit is the same for both sides.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) reader.setScaledSize(fittedSize(full, maxSide));
    return reader.read();
}

QImage decodeThumbnail(ByteView bytes, int side) {
    const QSize full = coverPixelSize(bytes);
    // An empty size stops here, which also keeps the division below from dividing by zero.
    if (full.isEmpty() || side <= 0) return {};
    // The longer side that makes the shorter one `side`, so the crop needs no upscaling.
    const qint64 longer = std::max(full.width(), full.height());
    const qint64 shorter = std::min(full.width(), full.height());
    // Rounded up: 1000×700 at side 100 gives 143, which decodes to 143×100, while 142 would leave
    // a height of 99. A small image is not decoded above its own size.
    const int fitSide = int(std::min<qint64>(longer, (longer * side + shorter - 1) / shorter));
    const QImage thumbnail = thumbnailImage(decodeCoverImage(bytes, fitSide), side);
    // In the format painting takes without converting.
    return thumbnail.convertToFormat(
        thumbnail.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// QImageReader gives the size as stored, before any turn, so the sides may be swapped against the
// decoded image.
QSize coverPixelSize(ByteView bytes) {
    if (bytes.empty()) return {};
    if (looksLikeHeif(bytes)) {
        return heifPixelSize(bytes);
    }
    QByteArray data = wrapped(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() ? size : QSize();
}

std::optional<Artwork> coverFromBytes(Bytes bytes) {
    if (bytes.empty()) return std::nullopt;
    // A kind that imageKind knows keeps its bytes untouched; only other images are decoded and
    // written anew as JPEG.
    if (imageKind(bytes) != ImageKind::none) return Artwork(std::move(bytes));
    const QImage image = decodeCoverImage(bytes);
    if (image.isNull()) return std::nullopt;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(withoutTransparency(image))) return std::nullopt;
    return Artwork(Bytes(jpeg.begin(), jpeg.end()), "image/jpeg");
}

QString coverNote(QSize pixelSize, const std::string& mime) {
    if (pixelSize.isEmpty()) return {};
    QString note = QStringLiteral("%1×%2 %3")
                       .arg(pixelSize.width())
                       .arg(pixelSize.height())
                       .arg(mime == "image/png" ? QStringLiteral("PNG") : QStringLiteral("JPEG"));
    // Only one remark is added, and shape comes first: 1000×900 is called not square, with no word
    // on its size.
    if (pixelSize.width() != pixelSize.height())
        note += QStringLiteral(" · ") +
                QCoreApplication::translate("vellumark::ArtworkWell", "not square");
    else if (pixelSize.width() <= 1399)
        note += QStringLiteral(" · ") +
                QCoreApplication::translate("vellumark::ArtworkWell", "under 1400 px");
    return note;
}

} // namespace vellumark
