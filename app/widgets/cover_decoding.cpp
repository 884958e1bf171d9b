#include "widgets/cover_decoding.h"

#include "widgets/artwork_thumb.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <libheif/heif.h>
#include <memory>

namespace vellumark {

namespace {

bool isHeif(ByteView bytes) {
    return heif_check_filetype(bytes.data(),
                               static_cast<int>(std::min<std::size_t>(bytes.size(), 64))) ==
           heif_filetype_yes_supported;
}

QByteArray wrapped(ByteView bytes) {
    // Read-only view: QBuffer never writes through it.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
}

struct HeifPrimaryImage {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context{heif_context_alloc(),
                                                                        heif_context_free};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle{
        nullptr, heif_image_handle_release};

    explicit HeifPrimaryImage(ByteView bytes) {
        if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                       nullptr)
                .code != heif_error_Ok)
            return;
        heif_image_handle* primary = nullptr;
        if (heif_context_get_primary_image_handle(context.get(), &primary).code == heif_error_Ok)
            handle.reset(primary);
    }
};

QImage decodeHeif(ByteView bytes) {
    HeifPrimaryImage source(bytes);
    if (!source.handle) return {};
    heif_image* decoded = nullptr;
    if (heif_decode_image(source.handle.get(), &decoded, heif_colorspace_RGB,
                          heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(decoded, heif_image_release);
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) return {};
    return QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
}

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
    if (isHeif(bytes)) {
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
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) reader.setScaledSize(fittedSize(full, maxSide));
    return reader.read();
}

QImage decodeThumbnail(ByteView bytes, int side) {
    const QSize full = coverPixelSize(bytes);
    if (full.isEmpty() || side <= 0) return {};
    // The longer side that makes the shorter one `side`, so the crop needs no upscaling.
    const qint64 longer = std::max(full.width(), full.height());
    const qint64 shorter = std::min(full.width(), full.height());
    const int fitSide = int(std::min<qint64>(longer, (longer * side + shorter - 1) / shorter));
    const QImage thumbnail = thumbnailImage(decodeCoverImage(bytes, fitSide), side);
    // In the format painting takes without converting.
    return thumbnail.convertToFormat(
        thumbnail.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QSize coverPixelSize(ByteView bytes) {
    if (bytes.empty()) return {};
    if (isHeif(bytes)) {
        HeifPrimaryImage source(bytes);
        if (!source.handle) return {};
        return {heif_image_handle_get_width(source.handle.get()),
                heif_image_handle_get_height(source.handle.get())};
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
    if (pixelSize.width() != pixelSize.height())
        note += QStringLiteral(" · ") +
                QCoreApplication::translate("vellumark::ArtworkWell", "not square");
    else if (pixelSize.width() <= 1399)
        note += QStringLiteral(" · ") +
                QCoreApplication::translate("vellumark::ArtworkWell", "under 1400 px");
    return note;
}

} // namespace vellumark
