#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QMenu;
class QToolButton;

namespace vellumark {

// A genre text field with a menu of common podcast genres; choosing one replaces the text.
class GenreField : public QWidget {
    Q_OBJECT
public:
    // The menu's genres, in order.
    static const QStringList suggestions;

    explicit GenreField(QWidget* parent = nullptr);

    QString text() const;
    // Shows a genre set from outside; emits nothing.
    void setText(const QString& genre);
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }

signals:
    // The user typed or chose a genre.
    void genreEdited(const QString& genre);

private:
    QLineEdit* edit_;
    QToolButton* menuButton_;
    QMenu* menu_;
};

} // namespace vellumark
