/*
 * Turns a picked file or a drop into picture bytes. For a drop, the choice of source is made at
 * once, but reading the file or encoding the image waits until the returned function is called. An
 * empty function means there is nothing to take, so test it before calling.
 */
#include "widgets/image_offer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace vellumark {

Bytes readPictureFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(maxPictureBytes)) return {};
    // Asks for one byte over the limit: exactly the limit passes, and one more proves the file too
    // big.
    const QByteArray data = file.read(qint64(maxPictureBytes) + 1);
    if (data.size() > qsizetype(maxPictureBytes)) return {}; // grew while read, or no size
    return Bytes(data.begin(), data.end());
}

std::function<Bytes()> droppedPictureBytes(const QMimeData& mime) {
    // URLs take precedence: if the first is not a local file, the drop is refused even when it
    // also carries image data.
    if (mime.hasUrls()) {
        const QList<QUrl> urls = mime.urls();
        if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
        const QString path = urls.first().toLocalFile();
        return [path] { return readPictureFile(path); };
    }
    for (const QString& format : mime.formats()) {
        if (!format.startsWith(QLatin1String("image/"))) continue;
        // The function holds its own data, so it does not depend on the mime object still existing
        // when it runs.
        const QByteArray data = mime.data(format);
        return [data] { return Bytes(data.begin(), data.end()); };
    }
    if (mime.hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        // Bare pixels have no file format, so they are written as PNG, which loses nothing.
        return [image] {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return Bytes(png.begin(), png.end());
        };
    }
    return {};
}

QString pictureFileFilter() {
    return QCoreApplication::translate("vellumark", "JPEG or PNG images (*.jpg *.jpeg *.png)");
}

} // namespace vellumark
