#pragma once

#include "records/artwork.h"

#include <QImage>
#include <QWidget>
#include <optional>

class QPainter;

namespace vellumark {

// The cover image, or a null image when there is none or its bytes are no image.
QImage decodeArtwork(const std::optional<Artwork>& artwork);

// A square cover thumbnail in `square`: the image scaled to fill and cropped, in a rounded
// square (radius side × 0.125); for a null image the placeholder, a faint rounded square with
// the photo symbol.
void paintArtworkThumb(QPainter& painter, const QRectF& square, const QImage& image,
                       const QPalette& palette);

// The image scaled to fill a square of `side` pixels, cropped in the middle: made once and
// kept, so painting a list of thumbnails never scales a full-size cover again.
QImage thumbnailImage(const QImage& image, int side);

// The thumbnail as a widget.
class ArtworkThumb : public QWidget {
    Q_OBJECT
public:
    explicit ArtworkThumb(int side, QWidget* parent = nullptr);
    void setArtwork(const std::optional<Artwork>& artwork);
    bool showsPlaceholder() const { return image_.isNull(); }
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side_;
    QImage image_;
};

} // namespace vellumark
