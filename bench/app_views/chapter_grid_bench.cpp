// The chapter grid of an episode with 300 chapters, each with its own picture (1400×1400
// JPEG of about 300 KB, as podcast tools export them). Prints the first paint of the grid, the
// time until the visible thumbnails are decoded, one paint while scrolling page by page (before
// and after the thumbnails of that page were decoded) and the memory the thumbnails hold once
// every row was shown. Run offscreen; QT_SCALE_FACTOR=2 measures a 2× screen.
// Targets: first paint under 50 ms, a scrolling paint under 16 ms, thumbnails under 10 MB.
//
//   chapter_grid_bench [CHAPTERS]
#include "editors/chapter_editor.h"
#include "platform/desktop_platform.h"
#include "widgets/cover_thumbnails.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace vellumark;

// A picture with enough detail to weigh what a real one does.
Artwork picture(int index) {
    QImage image(1400, 1400, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 160, 200));
    QPainter painter(&image);
    QRandomGenerator random(quint32(index + 1));
    for (int i = 0; i < 60; ++i) {
        painter.setPen(QPen(QColor::fromRgb(random.generate()), 1 + random.bounded(12)));
        painter.drawLine(random.bounded(1400), random.bounded(1400), random.bounded(1400),
                         random.bounded(1400));
    }
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return Artwork(Bytes(jpeg.begin(), jpeg.end()));
}

double paintMs(QWidget* widget) {
    QElapsedTimer timer;
    timer.start();
    widget->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

void waitForThumbnails(ChapterEditor& editor) {
    while (editor.thumbnails()->isBusy())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

struct Spread {
    double median;
    double max;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;

    Chapters chapters;
    std::size_t pictureBytes = 0;
    for (int i = 0; i < count; ++i) {
        chapters.emplace_back(std::int64_t(i) * 60'000, std::nullopt,
                              "Chapter " + std::to_string(i + 1));
        chapters.back().artwork = picture(i);
        pictureBytes += chapters.back().artwork->bytes().size();
    }
    std::printf("chapters %d pictures_mb %.1f scale %.1f\n", count, double(pictureBytes) / 1e6,
                double(app.devicePixelRatio()));

    DesktopPlatform desktop; // asked nothing here
    ChapterEditor editor(desktop, true, std::nullopt);
    editor.resize(700, 600);
    editor.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    editor.setChapters(chapters);
    const double firstPaint = paintMs(&editor);
    std::printf("first_paint_ms %.2f (set and paint %.2f)\n", firstPaint,
                double(timer.nsecsElapsed()) / 1e6);
    waitForThumbnails(editor);
    std::printf("visible_thumbnails_ms %.1f\n", double(timer.nsecsElapsed()) / 1e6);

    QTableView* table = editor.table();
    QScrollBar* bar = table->verticalScrollBar();
    std::vector<double> cold, warm;
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep() / 2) {
        bar->setValue(value);
        cold.push_back(paintMs(table->viewport())); // thumbnails of new rows just asked for
        waitForThumbnails(editor);
        warm.push_back(paintMs(table->viewport()));
    }
    const Spread coldSpread = spread(cold), warmSpread = spread(warm);
    std::printf("scroll_paint_ms new_rows median %.2f max %.2f decoded median %.2f max %.2f "
                "over %zu steps\n",
                coldSpread.median, coldSpread.max, warmSpread.median, warmSpread.max, cold.size());
    std::printf("thumbnail_memory_mb %.2f\n", double(editor.thumbnails()->memoryBytes()) / 1e6);
    return 0;
}
