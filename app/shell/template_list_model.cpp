#include "shell/template_list_model.h"

#include "model/template_store.h"
#include "widgets/artwork_thumb.h"

#include <QGuiApplication>

namespace vellumark {

TemplateListModel::TemplateListModel(TemplateStore& store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    connect(&store, &TemplateStore::templatesChanged, this, &TemplateListModel::reload);
    reload();
}

void TemplateListModel::reload() {
    beginResetModel();
    thumbnails_.clear();
    // Sharp on high-density screens: made at the largest scale any screen uses.
    const int pixels = qRound(thumbnailSide * qGuiApp->devicePixelRatio());
    for (const Template& made : store_.templates())
        thumbnails_.push_back(thumbnailImage(decodeArtwork(made.artwork), pixels));
    endResetModel();
}

int TemplateListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(store_.templates().size());
}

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
        return std::size_t(index.row()) < thumbnails_.size() ? thumbnails_[std::size_t(index.row())]
                                                             : QImage();
    default:
        return {};
    }
}

} // namespace vellumark
