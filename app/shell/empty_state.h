#pragma once

#include <QWidget>

class QPushButton;

namespace vellumark {

class Workspace;

// The detail area while no episode is selected: an invitation to drop or open episodes.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(Workspace& workspace, QWidget* parent = nullptr);
    QPushButton* openButton() const { return open_; }

private:
    QPushButton* open_;
};

} // namespace vellumark
