#include "widgets/artwork_well.h"

#include "platform/dialogs.h"
#include "widgets/artwork_thumb.h"
#include "widgets/cover_decoding.h"
#include "widgets/desktop_look.h"
#include "widgets/form_section.h"
#include "widgets/image_offer.h"

#include <QDragEnterEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace vellumark {

namespace {

// Thumbnails are decoded at most this large: sharp on a 2× screen, cheap for huge photos.
constexpr int thumbnailDecodeSide = 2 * ArtworkWell::side;

struct Preview {
    QImage thumbnail;
    QSize pixelSize;
};

// The note wraps only between its parts ("1000×1000 JPEG · under 1400 px"), never inside one,
// so no "px" stands alone on a line.
QString unbrokenParts(const QString& note) {
    const QString separator = QStringLiteral(" · ");
    QStringList parts = note.split(separator);
    for (QString& part : parts) part.replace(QLatin1Char(' '), QChar(0x00A0));
    return parts.join(separator);
}

} // namespace

ArtworkWell::ArtworkWell(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), face_(new QWidget(this)) {
    setAcceptDrops(true);
    decoding_.setMaxThreadCount(1);
    face_->setFixedSize(side, side);
    face_->setToolTip(tr("Drop an image to use it as the cover"));
    face_->setAccessibleName(tr("Cover"));
    face_->installEventFilter(this);

    // Made in reading order, which Tab and screen readers follow: a tab order set by hand did
    // not hold in the episode editor, where Remove came before Choose….
    auto* chooseButton = new QPushButton(tr("Choose…"), this);
    removeButton_ = new QPushButton(tr("Remove"), this);
    noteLabel_ = new QLabel(this);
    connect(chooseButton, &QPushButton::clicked, this, &ArtworkWell::choose);
    connect(removeButton_, &QPushButton::clicked, this, &ArtworkWell::remove);
    removeButton_->setVisible(false);
    chooseButton->setAccessibleDescription(tr("Choose a cover image"));
    removeButton_->setAccessibleDescription(tr("Remove the cover"));

    useCaptionLook(noteLabel_);
    noteLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    noteLabel_->setWordWrap(true);
    // Room for the longest note (two lines) whether or not one shows, and both buttons side by
    // side whether or not Remove shows: setting or removing a cover moves nothing around it.
    noteLabel_->setFixedHeight(2 * noteLabel_->fontMetrics().lineSpacing());
    QSizePolicy keepsRoom = noteLabel_->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    noteLabel_->setSizePolicy(keepsRoom);
    noteLabel_->setVisible(false);
    setFixedWidth(
        std::max(side, chooseButton->sizeHint().width() + 6 + removeButton_->sizeHint().width()));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    buttons->addWidget(chooseButton);
    buttons->addWidget(removeButton_);
    buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(face_, 0, Qt::AlignHCenter);
    column->addLayout(buttons);
    // As wide as the well's column, wrapping a long note onto a second line rather than cutting it.
    column->addWidget(noteLabel_);
    column->addStretch();
}

void ArtworkWell::setArtwork(const std::optional<Artwork>& artwork) {
    if (artwork == artwork_ && previewGeneration_ > 0) return;
    artwork_ = artwork;
    refreshPreview();
}

void ArtworkWell::refreshPreview() {
    removeButton_->setVisible(artwork_.has_value());
    const unsigned generation = ++previewGeneration_;
    if (!artwork_) {
        thumbnail_ = {};
        note_.clear();
        noteLabel_->setVisible(false);
        face_->update();
        emit previewReady();
        return;
    }
    ++pendingWork_;
    const Artwork artwork = *artwork_;
    auto* watcher = new QFutureWatcher<Preview>(this);
    connect(watcher, &QFutureWatcher<Preview>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        --pendingWork_;
        if (generation != previewGeneration_) return; // a newer cover is on its way
        const Preview preview = watcher->result();
        thumbnail_ = preview.thumbnail;
        note_ = thumbnail_.isNull() ? QString() : coverNote(preview.pixelSize, artwork_->mime);
        noteLabel_->setText(unbrokenParts(note_));
        noteLabel_->setVisible(!note_.isEmpty());
        face_->update();
        emit previewReady();
    });
    watcher->setFuture(QtConcurrent::run(&decoding_, [artwork] {
        return Preview{decodeCoverImage(artwork.bytes(), thumbnailDecodeSide),
                       coverPixelSize(artwork.bytes())};
    }));
}

void ArtworkWell::offer(std::function<Bytes()> obtainBytes) {
    if (!obtainBytes) {
        emit offerSettled();
        return;
    }
    ++pendingWork_;
    const unsigned generation = ++offerGeneration_;
    auto* watcher = new QFutureWatcher<std::optional<Artwork>>(this);
    connect(watcher, &QFutureWatcher<std::optional<Artwork>>::finished, this,
            [this, watcher, generation] {
                watcher->deleteLater();
                --pendingWork_;
                const std::optional<Artwork> cover = watcher->result();
                if (cover && generation == offerGeneration_) {
                    artwork_ = cover;
                    refreshPreview();
                    emit artworkEdited(artwork_);
                }
                emit offerSettled();
            });
    watcher->setFuture(QtConcurrent::run(
        &decoding_, [obtain = std::move(obtainBytes)] { return coverFromBytes(obtain()); }));
}

void ArtworkWell::choose() {
    dialogs_.chooseFilesToOpen(this, tr("Choose Cover"), {pictureFileFilter()},
                               [this](const QStringList& chosen) {
                                   if (chosen.isEmpty()) return;
                                   const QString path = chosen.first();
                                   offer([path] { return readPictureFile(path); });
                               });
}

void ArtworkWell::remove() {
    if (!artwork_) return;
    ++offerGeneration_; // a cover still being converted must not bring the image back
    artwork_.reset();
    refreshPreview();
    emit artworkEdited(artwork_);
}

void ArtworkWell::setTargeted(bool targeted) {
    if (targeted_ == targeted) return;
    targeted_ = targeted;
    face_->update();
}

void ArtworkWell::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
    setTargeted(true);
}

void ArtworkWell::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    setTargeted(false);
}

void ArtworkWell::dropEvent(QDropEvent* event) {
    setTargeted(false);
    event->acceptProposedAction();
    offer(event->mimeData() ? droppedPictureBytes(*event->mimeData()) : std::function<Bytes()>());
}

bool ArtworkWell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == face_ && event->type() == QEvent::Paint) {
        paintFace();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ArtworkWell::paintFace() {
    QPainter painter(face_);
    const QRectF square(face_->rect());
    paintArtworkThumb(painter, square, thumbnail_, palette());
    if (targeted_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(accentColor(palette()), 3));
        painter.drawRoundedRect(square.adjusted(1.5, 1.5, -1.5, -1.5), 16, 16);
    }
}

} // namespace vellumark
