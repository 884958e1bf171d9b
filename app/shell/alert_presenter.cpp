#include "shell/alert_presenter.h"

#include "model/workspace.h"
#include "widgets/desktop_look.h"

#include <QMessageBox>
#include <QPushButton>

namespace vellumark {

AlertPresenter::AlertPresenter(Workspace& workspace, QWidget* window)
    : QObject(window), workspace_(workspace), window_(window) {
    connect(&workspace, &Workspace::alertChanged, this, &AlertPresenter::follow);
    follow();
}

void AlertPresenter::follow() {
    const auto& alert = workspace_.alert();
    if (!alert) {
        if (box_) box_->close();
        return;
    }
    if (box_) {
        box_->setText(*alert);
        return;
    }
    auto* box = new QMessageBox(window_);
    box->setObjectName("alert");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Vellumark"));
    box->setIconPixmap(applicationIcon().pixmap(64));
    box->setText(*alert);
    box->setEscapeButton(box->addButton(tr("OK"), QMessageBox::AcceptRole));
    // Shown without blocking: whoever set the alert goes on at once.
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this] {
        box_ = nullptr;
        workspace_.setAlert(std::nullopt);
    });
    box_ = box;
    box->show();
}

} // namespace vellumark
