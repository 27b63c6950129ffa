#pragma once

#include <QWidget>

class QPushButton;
class TextField;

// The panel that asks for a new folder's name: it dims the whole screen and
// holds a white box with the label "New Folder Name:", a text field and the
// buttons "Save" and "Cancel". Return only puts the keyboard away. It decides
// nothing itself: its owner hears the buttons and removes it.
class NewFolderPanel : public QWidget
{
    Q_OBJECT

public:
    explicit NewFolderPanel(QWidget *parent);

    TextField *textField() const { return m_textField; }
    QWidget *box() const { return m_box; }
    QString name() const;

Q_SIGNALS:
    void saveRequested();
    void cancelRequested();

protected:
    // Follows the size of the screen it covers.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_box;
    TextField *m_textField;
};
