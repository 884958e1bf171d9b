#include "views/episode_detail.h"

#include "model/episode.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace vellumark {

namespace {

QString summaryOf(const Episode& episode) {
    const TaggedFile& file = episode.file();
    QStringList parts;
    parts << (file.format == AudioFormat::mp3 ? QStringLiteral("MP3") : QStringLiteral("MP4"));
    if (file.duration) {
        const qint64 seconds = *file.duration / 1000;
        parts << QStringLiteral("%1:%2:%3")
                     .arg(seconds / 3600)
                     .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    const auto chapters = episode.tags().chapters.size();
    if (chapters > 0) parts << QObject::tr("%n chapter(s)", nullptr, int(chapters));
    return parts.join(QStringLiteral(" · "));
}

} // namespace

QWidget* makeEpisodeDetail(std::shared_ptr<Episode> episode, QWidget* parent) {
    auto* detail = new QWidget(parent);
    detail->setObjectName("episodeDetail");
    auto* name = new QLabel(episode->fileName(), detail);
    name->setObjectName("detailFileName");
    QFont larger = name->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    larger.setBold(true);
    name->setFont(larger);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* summary = new QLabel(summaryOf(*episode), detail);
    summary->setObjectName("detailSummary");
    summary->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(6);
    layout->addWidget(name);
    layout->addWidget(summary);
    layout->addStretch();
    return detail;
}

} // namespace vellumark
