/*
 * Maps an episode's time to pixels and back, for painting its audio and for mouse, wheel, keyboard
 * and menu input. The view rests on the duration, a zoom relative to the whole episode filling the
 * width, and the time at the left edge. Changes to any of these, or to the widget's width, end in
 * scrollTo, which clamps the left edge and tells the waveform which region is in view. A marker
 * being dragged keeps its time in drag_, apart from markers_, which stays as it was until the
 * owner calls setMarkers.
 */
#include "widgets/waveform_strip.h"

#include "base/time_text.h"
#include "model/episode_waveform.h"

#include <QAccessible>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

namespace vellumark {

namespace {

constexpr int stripHeight = 110;
constexpr int labelHeight = 18; // the markers' number boxes along the top
constexpr double grabDistance = 5;

QString clockText(std::int64_t ms) {
    return QString::fromStdString(TimeText::format(ms, true));
}

} // namespace

WaveformStrip::WaveformStrip(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setMouseTracking(true);
    setAccessibleName(tr("Waveform"));
    setToolTip(tr("Click to set the play head; drag a chapter marker to move its start (hold "
                  "Shift to snap to a pause). Ctrl+wheel zooms."));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    showAccessibleTime();
}

QSize WaveformStrip::sizeHint() const {
    return {600, stripHeight};
}

QSize WaveformStrip::minimumSizeHint() const {
    return {120, stripHeight};
}

void WaveformStrip::setWaveform(EpisodeWaveform* waveform) {
    // Drops the lambdas connected below for the previous waveform, which would otherwise go on
    // repainting this strip.
    if (waveform_) disconnect(waveform_, nullptr, this, nullptr);
    waveform_ = waveform;
    if (!waveform) return;
    const auto shown = [this] {
        // A length already set wins: the waveform's own is taken only while duration_ is 0.
        if (waveform_->durationMs() > 0 && duration_ == 0) setDuration(waveform_->durationMs());
        update();
    };
    connect(waveform, &EpisodeWaveform::overviewReady, this, [this, shown] {
        shown();
        // The view may have been settled before there was any audio, so the region on screen is
        // asked for again now.
        viewChanged();
    });
    connect(waveform, &EpisodeWaveform::detailReady, this, shown);
    connect(waveform, &EpisodeWaveform::pausesChanged, this, shown);
    connect(waveform, &EpisodeWaveform::failed, this, shown);
    update();
}

void WaveformStrip::setDuration(std::int64_t ms) {
    duration_ = std::max<std::int64_t>(0, ms);
    // A shorter episode can leave the old left edge too far right; scrolling to the same place
    // clamps it again.
    scrollTo(viewStart_);
    update();
}

std::int64_t WaveformStrip::duration() const {
    return duration_;
}

void WaveformStrip::setMarkers(std::vector<Marker> markers) {
    markers_ = std::move(markers);
    update();
}

void WaveformStrip::setPlayHead(std::int64_t ms) {
    // With a duration of 0 each position becomes 0, so the length has to be set before the play
    // head.
    ms = std::clamp<std::int64_t>(ms, 0, std::max<std::int64_t>(duration_, 0));
    if (ms == playHead_) return;
    playHead_ = ms;
    if (follows_) {
        const double width = this->width() * msPerPixel();
        // Scrolls once the play head leaves the view or enters its last tenth, and puts it a tenth
        // in from the left. With 600,000 ms in view from 0, a play head at 541,000 moves the left
        // edge to 481,000.
        if (ms < viewStart_ || ms > viewStart_ + width * 0.9) scrollTo(double(ms) - width * 0.1);
    }
    showAccessibleTime();
    update();
}

double WaveformStrip::fitMsPerPixel() const {
    // An hour across 600 pixels is 6000 ms a pixel. Three seconds would be 5, which is raised to
    // 10, so such a short episode fills just the left half.
    return std::max(finestMsPerPixel, double(duration_) / std::max(1, width()));
}

double WaveformStrip::msPerPixel() const {
    // The limit is applied again because a wider widget lowers the fit while zoom_ stays: at zoom
    // 600, an hour across 1200 pixels would come to 5 ms a pixel.
    return std::max(finestMsPerPixel, fitMsPerPixel() / zoom_);
}

double WaveformStrip::xOf(std::int64_t ms) const {
    // Not clamped: times outside the view give a negative x or one beyond the width, which the
    // painting code tests for.
    return (double(ms) - viewStart_) / msPerPixel();
}

std::int64_t WaveformStrip::msAt(double x) const {
    const auto ms = std::int64_t(std::llround(viewStart_ + x * msPerPixel()));
    return std::clamp<std::int64_t>(ms, 0, duration_);
}

void WaveformStrip::zoomAround(double factor, double x) {
    // Must be read before zoom_ changes, since msPerPixel() depends on it. With x at 200, 6000 ms
    // a pixel and the left edge at 0, the anchor is 1,200,000; doubling the zoom gives 3000 ms a
    // pixel and a left edge of 600,000. Near either end scrollTo may clamp that and shift the
    // anchor.
    const double anchor = viewStart_ + x * msPerPixel();
    const double most = fitMsPerPixel() / finestMsPerPixel;
    // Capping at the finest scale keeps zoom_ from growing with no visible effect, which zooming
    // out would then have to undo first.
    zoom_ = std::clamp(zoom_ * factor, 1.0, std::max(1.0, most));
    scrollTo(anchor - x * msPerPixel());
}

void WaveformStrip::scrollTo(double startMs) {
    const double shown = width() * msPerPixel();
    // An episode that fits in the view leaves no room to scroll, so the upper bound falls to 0 and
    // the left edge stays at the start.
    viewStart_ = std::clamp(startMs, 0.0, std::max(0.0, double(duration_) - shown));
    viewChanged();
}

void WaveformStrip::viewChanged() {
    update();
    if (!waveform_) return;
    const auto from = std::int64_t(viewStart_);
    waveform_->showRegion(from, from + std::int64_t(width() * msPerPixel()), msPerPixel());
}

void WaveformStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollTo(viewStart_);
}

// Painting

void WaveformStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colors = palette();
    painter.fillRect(rect(), colors.color(QPalette::Base));
    // Later layers cover earlier ones: pause shading lies under the wave, markers over it, and the
    // play head over the markers.
    paintPauses(painter);
    const int top = labelHeight + 2;
    paintWave(painter, top, height() - top - 2);
    paintMarkers(painter);
    const double head = xOf(playHead_);
    painter.setPen(QPen(QColor(0xE0, 0x1B, 0x24), 2));
    painter.drawLine(QPointF(head, 0), QPointF(head, height()));
    painter.setPen(colors.color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
    // A one pixel pen draws the right and bottom edges just outside the rectangle it is given, so
    // it is shrunk by one to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void WaveformStrip::paintPauses(QPainter& painter) const {
    if (!waveform_) return;
    QColor shade = palette().color(QPalette::Highlight);
    shade.setAlpha(45);
    for (const Audio::Pause& pause : waveform_->pauses()) {
        const double left = xOf(pause.startMs);
        const double right = xOf(pause.endMs);
        if (right < 0 || left > width()) continue;
        painter.fillRect(QRectF(left, labelHeight, right - left, height() - labelHeight), shade);
    }
}

void WaveformStrip::paintWave(QPainter& painter, int top, int height) const {
    const QColor ink = palette().color(QPalette::Text);
    const EpisodeWaveform::Span span =
        waveform_ ? waveform_->best(viewStart(), msAt(width())) : EpisodeWaveform::Span{};
    if (!span.peaks || span.peaks->length() == 0 || span.peaks->sampleRate <= 0) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const QString text = waveform_ && !waveform_->failure().isEmpty()
                                 ? waveform_->failure()
                                 : tr("Reading the audio…");
        painter.drawText(QRect(8, top, width() - 16, height), Qt::AlignCenter | Qt::TextWordWrap,
                         text);
        return;
    }
    const Audio::Peaks& peaks = *span.peaks;
    const double peakMs = span.msPerPixel();
    const double middle = top + height / 2.0;
    // A full 16-bit swing fills half the height: in 88 pixels, a peak of 16384 reaches 22 above
    // the middle.
    const double scale = height / 2.0 / 32768.0;
    const auto last = std::int64_t(peaks.length()) - 1;
    QVector<QLineF> lines;
    lines.reserve(width());
    for (int x = 0; x < width(); ++x) {
        // Relative to the first peak, since the peaks may begin later than the episode does.
        const double from = viewStart_ + x * msPerPixel() - double(peaks.startMs);
        const double to = from + msPerPixel();
        auto first = std::int64_t(std::floor(from / peakMs));
        // Takes in each peak the column touches: with 20 ms a peak, a column from 50 to 100 ms
        // covers peaks 2, 3 and 4. Zoomed in beyond the peaks' resolution, neighbouring columns
        // share one.
        auto end = std::max(first + 1, std::int64_t(std::ceil(to / peakMs)));
        // Columns without peaks stay blank. This also has to come before the casts to size_t
        // below, where a negative end would become a huge bound.
        if (end <= 0 || first > last) continue;
        first = std::max<std::int64_t>(first, 0);
        end = std::min(end, last + 1);
        int low = 0;
        int high = 0;
        for (auto i = std::size_t(first); i < std::size_t(end); ++i) {
            low = std::min<int>(low, peaks.min(i));
            high = std::max<int>(high, peaks.max(i));
        }
        // Silence still draws a hairline, so the strip never looks empty.
        lines.append(
            QLineF(x + 0.5, middle - high * scale - 0.5, x + 0.5, middle - low * scale + 0.5));
    }
    painter.setPen(QPen(ink, 1));
    painter.drawLines(lines);
}

void WaveformStrip::paintMarkers(QPainter& painter) const {
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor onAccent = palette().color(QPalette::HighlightedText);
    const QFontMetrics metrics = fontMetrics();
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        const std::int64_t ms = drag_ && drag_->index == int(i) ? drag_->ms : markers_[i].ms;
        const double x = xOf(ms);
        // The label may reach the next marker (or the edge).
        double next = width();
        // Searches all the markers, not just the following one, because a dragged marker can pass
        // its neighbours while markers_ keeps its order.
        for (std::size_t j = 0; j < markers_.size(); ++j)
            if (j != i && markers_[j].ms > ms) next = std::min(next, xOf(markers_[j].ms));
        // A marker left of the view is still painted while its label could reach into it.
        if (x > width() || next < 0) continue;
        painter.setPen(QPen(accent, drag_ && drag_->index == int(i) ? 2 : 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        const QString number = QString::number(i + 1);
        QString label = number;
        // With 100 pixels to the next marker, room is 96 and the text gets 88; the box adds 8 for
        // padding, which leaves a gap of 4.
        const int room = int(next - x) - 4;
        if (!markers_[i].title.isEmpty()) {
            const QString titled = metrics.elidedText(
                number + QStringLiteral(" ") + markers_[i].title, Qt::ElideRight, room - 8);
            // A title cut down to the ellipsis alone, as in "3 …", says nothing, so the number
            // stands by itself.
            if (titled.size() > number.size() + 2) label = titled;
        }
        const QRectF box(x, 0, metrics.horizontalAdvance(label) + 8, labelHeight);
        painter.fillRect(box, accent);
        painter.setPen(onAccent);
        painter.drawText(box, Qt::AlignCenter, label);
    }
}

// Input

bool WaveformStrip::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a change in scale, so 0.1 becomes a factor of 1.1.
            zoomAround(1.0 + gesture->value(), gesture->position().x());
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && drag_) {
        // Escape ends the drag here, before any shortcut of the window sees it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting only claims the key: Qt then delivers it as an ordinary key press, and
            // keyPressEvent cancels the drag.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

int WaveformStrip::markerAt(double x, double y) const {
    int found = -1;
    double nearest = grabDistance;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        // A fixed marker is not a handle, so a press on it moves the play head instead.
        if (!markers_[i].movable) continue;
        const double markerX = xOf(markers_[i].ms);
        // The number box along the top is a handle too.
        const bool onLabel = y < labelHeight && x >= markerX && x <= markerX + 24;
        const double distance = onLabel ? 0 : std::abs(x - markerX);
        // On a tie the later marker wins, which matches the painting, where later boxes cover
        // earlier ones.
        if (distance <= nearest) {
            nearest = distance;
            found = int(i);
        }
    }
    return found;
}

std::int64_t WaveformStrip::dragTarget(double x, Qt::KeyboardModifiers modifiers) const {
    const std::int64_t ms = msAt(x);
    if (!(modifiers & Qt::ShiftModifier) || !waveform_) return ms;
    // Without a pause edge close enough the pointer's own time is used.
    return Audio::nearestPauseEdge(waveform_->pauses(), ms, snapWithinMs).value_or(ms);
}

void WaveformStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPointF at = event->position();
    const int marker = markerAt(at.x(), at.y());
    if (marker >= 0) {
        // Starts from the marker's stored time, so a press and release without moving drops it
        // exactly where it was.
        drag_ = Drag{marker, markers_[std::size_t(marker)].ms};
        update();
        return;
    }
    movePlayHeadTo(msAt(at.x()));
}

void WaveformStrip::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (!drag_) {
        setCursor(markerAt(at.x(), at.y()) >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    const std::int64_t ms = dragTarget(at.x(), event->modifiers());
    // Movement that yields the same time, such as within reach of one snapped edge, sends no
    // repeated signal.
    if (ms == drag_->ms) return;
    drag_->ms = ms;
    update();
    emit markerMoved(drag_->index, ms);
}

void WaveformStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_) return QWidget::mouseReleaseEvent(event);
    // The drag is copied and cleared before the signal, so a listener sees no marker being dragged
    // and can replace the markers. After Escape drag_ is already empty, and the release drops
    // nothing.
    const Drag done = *drag_;
    drag_.reset();
    update();
    emit markerDropped(done.index, done.ms);
}

void WaveformStrip::wheelEvent(QWheelEvent* event) {
    const QPoint turn = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch is 120 units, a factor of about 1.2; a notch back gives the inverse.
        zoomAround(std::pow(1.0015, turn.y()), event->position().x());
    } else {
        // Either wheel scrolls, by a tenth of the view a notch.
        const int steps = turn.x() != 0 ? turn.x() : turn.y();
        scrollTo(viewStart_ - steps / 120.0 * width() * msPerPixel() / 10);
    }
    event->accept();
}

void WaveformStrip::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const std::int64_t step = shift ? 10'000 : 1'000;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Without a drag Escape goes on to the base class, so it keeps its meaning for the window
        // around the strip.
        if (!drag_) break;
        {
            const int index = drag_->index;
            drag_.reset();
            update();
            emit markerDragCancelled(index);
        }
        return;
    case Qt::Key_Left:
        return movePlayHeadBy(-step);
    case Qt::Key_Right:
        return movePlayHeadBy(step);
    case Qt::Key_Home:
        return movePlayHeadTo(0);
    case Qt::Key_End:
        return movePlayHeadTo(duration_);
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Keys have no pointer position, so the zoom holds the play head in place.
        return zoomAround(2, xOf(playHead_));
    case Qt::Key_Minus:
        return zoomAround(0.5, xOf(playHead_));
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void WaveformStrip::movePlayHeadBy(std::int64_t ms) {
    movePlayHeadTo(playHead_ + ms);
}

void WaveformStrip::movePlayHeadTo(std::int64_t ms) {
    ms = std::clamp<std::int64_t>(ms, 0, duration_);
    // An unchanged position is still announced, unlike in setPlayHead, so a click on the play head
    // also reaches the listeners.
    playHead_ = ms;
    // The keyboard's play head stays in view.
    const double shown = width() * msPerPixel();
    if (ms < viewStart_ || ms > viewStart_ + shown) scrollTo(double(ms) - shown / 2);
    showAccessibleTime();
    update();
    emit playHeadMoved(ms);
}

// Also the one place that emits playHeadChanged, so code that sets playHead_ has to call this
// afterwards.
void WaveformStrip::showAccessibleTime() {
    setAccessibleDescription(tr("Play head at %1").arg(clockText(playHead_)));
    emit playHeadChanged(playHead_);
}

namespace {

// One checkable choice of a submenu whose choices exclude each other.
void addChoice(QMenu* menu, const QString& text, bool current, std::function<void()> choose) {
    // The menu's first choice creates the group, which the menu owns; later ones find it and join.
    // Checking the current choice does not emit triggered, so building the menu runs no command.
    auto* group = menu->findChild<QActionGroup*>();
    if (!group) group = new QActionGroup(menu);
    QAction* choice = menu->addAction(text);
    choice->setCheckable(true);
    choice->setChecked(current);
    group->addAction(choice);
    QObject::connect(choice, &QAction::triggered, menu, std::move(choose));
}

} // namespace

void WaveformStrip::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->pos()
                          : QPoint(int(xOf(playHead_)), height() / 2);
    // The commands given to the strip (playing, placing chapters) come first.
    if (!actions().isEmpty()) {
        menu->addActions(actions());
        menu->addSeparator();
    }
    connect(menu->addAction(tr("Zoom In")), &QAction::triggered, this,
            [this, at] { zoomAround(2, at.x()); });
    connect(menu->addAction(tr("Zoom Out")), &QAction::triggered, this,
            [this, at] { zoomAround(0.5, at.x()); });
    connect(menu->addAction(tr("Show the Whole Episode")), &QAction::triggered, this, [this] {
        zoom_ = 1;
        scrollTo(0);
    });
    if (waveform_) {
        menu->addSeparator();
        const Audio::PauseRule rule = waveform_->pauseRule();
        // Reads the rule again when a choice is made and changes one field, so the other setting
        // is kept. The choices hold copies of this lambda because popup() returns before any of
        // them can run.
        const auto setRule = [this](auto change) {
            Audio::PauseRule changed = waveform_->pauseRule();
            change(changed);
            waveform_->setPauseRule(changed);
        };
        QMenu* level = menu->addMenu(tr("Pauses Quieter Than"));
        // The comparison is exact, so a threshold that is not in this list leaves every choice
        // unchecked.
        for (const double db : {-30.0, -35.0, -40.0, -45.0, -50.0, -60.0})
            addChoice(level, tr("%1 dBFS").arg(db), db == rule.thresholdDb,
                      [=] { setRule([db](Audio::PauseRule& r) { r.thresholdDb = db; }); });
        QMenu* length = menu->addMenu(tr("Pauses at Least"));
        for (const std::int64_t ms : {300, 500, 800, 1000, 1500, 2000, 3000})
            addChoice(length, tr("%1 s").arg(QLocale().toString(ms / 1000.0)), ms == rule.minimumMs,
                      [=] { setRule([ms](Audio::PauseRule& r) { r.minimumMs = ms; }); });
    }
    menu->popup(mapToGlobal(at));
}

} // namespace vellumark
