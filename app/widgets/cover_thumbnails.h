#pragma once

#include "records/artwork.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <cstddef>
#include <map>
#include <vector>

namespace vellumark {

// Thumbnails of the covers a list shows (chapter pictures, template covers). Each picture is
// decoded once per size, off the main thread, straight to its thumbnail, and kept while a row
// shows it; copies share their picture's bytes, so one entry serves them all. Decoding starts after
// the paint that asked for it, on one thread of its own, so a paint never waits for a core.
class CoverThumbnails : public QObject {
    Q_OBJECT
public:
    explicit CoverThumbnails(QObject* parent = nullptr);
    ~CoverThumbnails() override;

    // The square thumbnail of `side` pixels once decoded. Until then, and for bytes that are no
    // image, a null image; the first ask starts the decoding.
    QImage thumbnail(const Artwork& artwork, int side);
    // Forgets the thumbnails of every picture but `shown`.
    void keepOnly(const std::vector<const Artwork*>& shown);

    bool isBusy() const { return decoding_ > 0; }
    // Pixel memory held by the thumbnails.
    std::size_t memoryBytes() const;

signals:
    // A thumbnail was decoded: what shows pictures should paint again.
    void thumbnailReady();

private:
    struct Key {
        const std::uint8_t* data;
        std::size_t size;
        int side;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        Artwork artwork; // keeps the bytes, so no other picture can take their address
        QImage image;
        unsigned ticket; // which decoding may fill it: a forgotten picture's address may return
    };

    void startDecoding();

    std::map<Key, Entry> entries_;
    std::vector<Key> asked_; // not yet decoding
    QThreadPool pool_;
    int decoding_ = 0;
    unsigned tickets_ = 0;
};

} // namespace vellumark
