#pragma once

#include "template/template.h"

#include <QObject>

namespace vellumark {

// The app-wide commands shared by the menus and the sidebar, and the two requests with which
// they ask the main window to open the template editor.
class AppCommands : public QObject {
    Q_OBJECT
public:
    static AppCommands& shared();

    // Both act on the selected episode and do nothing without one.
    static void applyToSelected(const Template& made);
    static void revertSelected();

signals:
    void newTemplate();
    void newTemplateFromEpisode();
};

} // namespace vellumark
