#pragma once

#include "template/template.h"

#include <QAbstractListModel>

namespace vellumark {

class CoverThumbnails;
class TemplateStore;

// The stored templates as a list, in store order, each with its cover thumbnail, decoded at
// its size off the main thread once per cover.
class TemplateListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ThumbnailRole = Qt::UserRole + 1 };
    static constexpr int thumbnailSide = 20;

    explicit TemplateListModel(TemplateStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Template* templateAt(const QModelIndex& index) const;
    // Whether thumbnails are still being decoded.
    bool isBusy() const;

private:
    void reload();
    TemplateStore& store_;
    CoverThumbnails* thumbnails_;
};

} // namespace vellumark
