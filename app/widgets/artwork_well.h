#pragma once

#include "base/bytes.h"
#include "records/artwork.h"

#include <QImage>
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vellumark {

class Dialogs;

// The cover image well: a 132 px thumbnail that takes dropped images and image files, a
// "Choose…" button for JPEG and PNG files, "Remove", and a note on the image's size.
// Decoding runs off the main thread, so a huge photo never stalls the window.
class ArtworkWell : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 132;

    // `dialogs` ask for a picture file (Choose…).
    explicit ArtworkWell(Dialogs& dialogs, QWidget* parent = nullptr);

    // Shows a cover set from outside; emits nothing.
    void setArtwork(const std::optional<Artwork>& artwork);
    const std::optional<Artwork>& artwork() const { return artwork_; }

    QString note() const { return note_; }
    bool showsPlaceholder() const { return thumbnail_.isNull(); }
    bool isTargeted() const { return targeted_; }
    // Whether decoding or a cover offer is still running.
    bool isBusy() const { return pendingWork_ > 0; }

signals:
    // The user set or removed the cover.
    void artworkEdited(const std::optional<Artwork>& artwork);
    // The thumbnail and note now show the current cover.
    void previewReady();
    // A dropped or chosen image was taken or turned away; the cover may be unchanged.
    void offerSettled();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offer(std::function<Bytes()> obtainBytes);
    void choose();
    void remove();
    void refreshPreview();
    void setTargeted(bool targeted);
    void paintFace();

    std::optional<Artwork> artwork_;
    QImage thumbnail_;
    QString note_;
    bool targeted_ = false;
    int pendingWork_ = 0;
    unsigned previewGeneration_ = 0;
    unsigned offerGeneration_ = 0;
    Dialogs& dialogs_;
    QWidget* face_;
    QPushButton* removeButton_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    // Decoding on a thread of its own: Qt paints with the shared pool's threads.
    QThreadPool decoding_;
};

} // namespace vellumark
