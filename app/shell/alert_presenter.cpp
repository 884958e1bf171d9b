#include "shell/alert_presenter.h"

#include "model/workspace.h"
#include "widgets/desktop_look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace vellumark {

namespace {

// A message box wraps its text at about 400 px, so each "file: reason" line of a long alert
// broke in two. The text's own width, up to two thirds of the window, is asked of the label.
void fitToText(QMessageBox& box, const QWidget& window, const QString& text) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout()) return;
    label->setMinimumWidth(1);
    const int around = box.layout()->totalMinimumSize().width() - 1; // icon, margins, spacing
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : window.width();
    // Beyond this the box breaks lines anywhere, whatever its label asks.
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const int limit = std::min(window.width() * 2 / 3, boxLimit) - around;
    const int textWidth =
        label->fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, text).width();
    label->setMinimumWidth(std::max(1, std::min(textWidth + 2, limit)));
}

} // namespace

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
        fitToText(*box_, *window_, *alert);
        box_->setText(*alert);
        return;
    }
    auto* box = new QMessageBox(window_);
    box->setObjectName("alert");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Vellumark"));
    box->setIconPixmap(applicationIcon().pixmap(64));
    box->setTextFormat(Qt::PlainText);
    fitToText(*box, *window_, *alert);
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
