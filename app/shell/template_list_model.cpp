/*
 * Presents the template store as a flat list without keeping a copy: row count, names and covers
 * are read from the store on each call. A change in the store resets the whole model through
 * reload, and a finished thumbnail only refreshes the thumbnail role.
 */
#include "shell/template_list_model.h"

#include "model/template_store.h"
#include "widgets/cover_thumbnails.h"

#include <QGuiApplication>

namespace vellumark {

TemplateListModel::TemplateListModel(TemplateStore& store, QObject* parent)
    : QAbstractListModel(parent), store_(store), thumbnails_(new CoverThumbnails(this)) {
    connect(&store, &TemplateStore::templatesChanged, this, &TemplateListModel::reload);
    connect(thumbnails_, &CoverThumbnails::thumbnailReady, this, [this] {
        // The handler doesn't learn which cover is ready, so it refreshes all rows. An empty list
        // has no first or last index to name.
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {ThumbnailRole});
    });
    reload();
}

void TemplateListModel::reload() {
    beginResetModel();
    // Covers still in use are collected as pointers into the store's templates, and templates
    // without artwork are passed over.
    std::vector<const Artwork*> covers;
    for (const Template& made : store_.templates())
        if (made.artwork) covers.push_back(&*made.artwork);
    thumbnails_->keepOnly(covers);
    endResetModel();
}

bool TemplateListModel::isBusy() const {
    return thumbnails_->isBusy();
}

int TemplateListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(store_.templates().size());
}

// The result points into the store's list, so use it before the templates change. Null for an
// invalid index or a row past the end.
const Template* TemplateListModel::templateAt(const QModelIndex& index) const {
    const auto& templates = store_.templates();
    if (!index.isValid() || index.row() >= int(templates.size())) return nullptr;
    return &templates[std::size_t(index.row())];
}

QVariant TemplateListModel::data(const QModelIndex& index, int role) const {
    const Template* made = templateAt(index);
    if (!made) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(made->name);
    case Qt::AccessibleDescriptionRole:
        // The row's painted Apply button, for screen readers.
        return tr("Apply %1 to the selected episode with Return. Edit, Export and Delete are in "
                  "the row's menu.")
            .arg(QString::fromStdString(made->name));
    case ThumbnailRole:
        // Sharp on high-density screens: made at the largest scale any screen uses.
        return made->artwork
                   ? thumbnails_->thumbnail(*made->artwork,
                                            qRound(thumbnailSide * qGuiApp->devicePixelRatio()))
                   : QImage();
    default:
        return {};
    }
}

} // namespace vellumark
