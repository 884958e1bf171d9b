#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

namespace vellumark {

class EpisodeWaveform;

// An episode's waveform across the width, with its pauses shaded, its chapter starts as
// numbered markers and a play head. A click sets the play head; Ctrl+wheel or a pinch zooms
// around the pointer down to 10 ms a pixel, the wheel scrolls; a marker is moved by dragging
// it (Shift snaps to the nearest pause edge within half a second, Escape cancels). Arrows move
// the play head by a second, Shift+arrows by ten, Home and End to either end; + and − zoom.
class WaveformStrip : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        std::int64_t ms = 0;
        QString title;
        bool movable = true;
    };
    static constexpr double finestMsPerPixel = 10;
    static constexpr std::int64_t snapWithinMs = 500;

    explicit WaveformStrip(QWidget* parent = nullptr);

    // The peaks and pauses shown (not owned); the strip asks it for finer peaks as it zooms.
    void setWaveform(EpisodeWaveform* waveform);
    // The episode's length, known before its audio is read.
    void setDuration(std::int64_t ms);
    std::int64_t duration() const;
    // Markers in chapter order, numbered from 1.
    void setMarkers(std::vector<Marker> markers);
    const std::vector<Marker>& markers() const { return markers_; }
    // Moves the play head without telling playHeadMoved (playback reports its position).
    void setPlayHead(std::int64_t ms);
    std::int64_t playHead() const { return playHead_; }
    // While set, the view scrolls to keep the play head in sight.
    void setFollowsPlayHead(bool follows) { follows_ = follows; }

    double msPerPixel() const;
    std::int64_t viewStart() const { return std::int64_t(viewStart_); }
    // Zooms by `factor` (above 1: closer) keeping the time under `x` where it is.
    void zoomAround(double factor, double x);
    double xOf(std::int64_t ms) const;
    std::int64_t msAt(double x) const;
    // The marker being dragged, or -1.
    int draggedMarker() const { return drag_ ? drag_->index : -1; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user moved the play head (click, keys).
    void playHeadMoved(std::int64_t ms);
    // The play head moved, by the user or by setPlayHead().
    void playHeadChanged(std::int64_t ms);
    // A marker follows the pointer; dropped where the button was let go; cancelled by Escape.
    void markerMoved(int index, std::int64_t ms);
    void markerDropped(int index, std::int64_t ms);
    void markerDragCancelled(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Drag {
        int index = 0;
        std::int64_t ms = 0;
    };
    double fitMsPerPixel() const;
    void scrollTo(double startMs);
    void viewChanged();
    int markerAt(double x, double y) const;
    std::int64_t dragTarget(double x, Qt::KeyboardModifiers modifiers) const;
    void movePlayHeadBy(std::int64_t ms);
    void movePlayHeadTo(std::int64_t ms);
    void paintWave(QPainter& painter, int top, int height) const;
    void paintPauses(QPainter& painter) const;
    void paintMarkers(QPainter& painter) const;
    void showAccessibleTime();

    QPointer<EpisodeWaveform> waveform_;
    std::int64_t duration_ = 0;
    std::vector<Marker> markers_;
    std::int64_t playHead_ = 0;
    bool follows_ = false;
    double zoom_ = 1;      // 1: the whole episode fills the width
    double viewStart_ = 0; // ms at the left edge
    std::optional<Drag> drag_;
};

} // namespace vellumark
