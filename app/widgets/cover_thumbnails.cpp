/*
 * Hands out square cover thumbnails from a map and fills the gaps in the background. An ask that
 * misses enters an empty image and queues its key; a queued call then gives the batch to a
 * one-thread pool, and each result returns to this object's thread to be stored and announced. The
 * pool's work touches neither the map nor the counters, so they need no lock.
 */
#include "widgets/cover_thumbnails.h"

#include "widgets/cover_decoding.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <set>

namespace vellumark {

CoverThumbnails::CoverThumbnails(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
}

CoverThumbnails::~CoverThumbnails() {
    pool_.clear(); // only the decoding under way is waited for
}

QImage CoverThumbnails::thumbnail(const Artwork& artwork, int side) {
    const ByteView bytes = artwork.bytes();
    const Key key{bytes.data(), bytes.size(), side};
    const auto found = entries_.find(key);
    if (found != entries_.end()) return found->second.image;
    // The empty image entered here makes a repeated ask return at once instead of queueing a
    // second decoding.
    entries_.emplace(key, Entry{artwork, {}, ++tickets_});
    ++decoding_;
    // The first key of a batch posts the call; keys asked before it runs join that batch.
    if (asked_.empty())
        QMetaObject::invokeMethod(this, &CoverThumbnails::startDecoding, Qt::QueuedConnection);
    asked_.push_back(key);
    return {};
}

void CoverThumbnails::startDecoding() {
    // The exchange leaves the queue empty, so the next ask posts a new call.
    for (const Key& key : std::exchange(asked_, {})) {
        const auto entry = entries_.find(key);
        if (entry == entries_.end()) { // forgotten before it started
            --decoding_;
            continue;
        }
        const unsigned ticket = entry->second.ticket;
        QtConcurrent::run(&pool_, [artwork = entry->second.artwork, side = key.side] {
            return decodeThumbnail(artwork.bytes(), side);
        }).then(this, [this, key, ticket](const QImage& image) {
            --decoding_;
            const auto decoded = entries_.find(key);
            // A picture dropped and asked again goes from, say, ticket 1 to 2; the late result for
            // 1 no longer matches.
            if (decoded == entries_.end() || decoded->second.ticket != ticket) return; // forgotten
            decoded->second.image = image;
            emit thumbnailReady();
        });
    }
}

void CoverThumbnails::keepOnly(const std::vector<const Artwork*>& shown) {
    std::set<const std::uint8_t*> kept;
    for (const Artwork* artwork : shown) kept.insert(artwork->bytes().data());
    // Matching by address alone keeps each size of a shown picture.
    std::erase_if(entries_, [&](const auto& entry) { return !kept.contains(entry.first.data); });
}

std::size_t CoverThumbnails::memoryBytes() const {
    std::size_t total = 0;
    for (const auto& [key, entry] : entries_) total += std::size_t(entry.image.sizeInBytes());
    return total;
}

} // namespace vellumark
