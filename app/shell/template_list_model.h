#pragma once

#include "template/template.h"

#include <QAbstractListModel>
#include <QImage>
#include <vector>

namespace vellumark {

class TemplateStore;

// The stored templates as a list, in store order, each with its cover thumbnail made once.
class TemplateListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ThumbnailRole = Qt::UserRole + 1 };
    static constexpr int thumbnailSide = 20;

    explicit TemplateListModel(TemplateStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Template* templateAt(const QModelIndex& index) const;

private:
    void reload();
    TemplateStore& store_;
    std::vector<QImage> thumbnails_; // null: the placeholder
};

} // namespace vellumark
