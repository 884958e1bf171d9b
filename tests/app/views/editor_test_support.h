#pragma once

// Helpers shared by the editor tests: images made on the spot, drops sent to a widget, and
// buttons found by their text.

#include "base/bytes.h"
#include "records/artwork.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

namespace vellumark::test {

// An image of `width`×`height` encoded in `format` ("PNG", "JPEG", "TIFF", "BMP"…).
inline Bytes encodedImage(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(data.begin(), data.end());
}

inline Bytes coverBytes(const Artwork& artwork) {
    return Bytes(artwork.bytes().begin(), artwork.bytes().end());
}

// Drops `mime` on the middle of `target` as a user would at the end of a drag.
inline void dropOn(QWidget* target, QMimeData* mime) {
    const QPointF middle = QRectF(target->rect()).center();
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(middle, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

inline QString qPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// What a file manager puts on the clipboard of a drag: the files' URLs.
inline QMimeData* fileDrop(const std::vector<std::filesystem::path>& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const auto& path : paths) urls << QUrl::fromLocalFile(qPath(path));
    mime->setUrls(urls);
    return mime;
}

// The button under `parent` showing `text`, or null.
template <typename Button = QAbstractButton>
Button* buttonNamed(const QWidget& parent, const QString& text) {
    for (Button* button : parent.findChildren<Button*>())
        if (button->text() == text) return button;
    return nullptr;
}

} // namespace vellumark::test
