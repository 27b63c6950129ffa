#pragma once

#include <QWidget>

class FocusHold;
class QPushButton;
class TextField;

// The panel that asks for a new folder's name: it dims the whole screen and
// holds a white box with the label "New Folder Name:", a text field and the
// buttons "Save" and "Cancel". It is modal: the keyboard stays in it (Tab goes
// round its controls, nothing dimmed can take the focus), Return in the name
// presses Save, Escape asks to cancel. It decides nothing itself: its owner
// hears the buttons and dismisses it, which gives the focus back to what had
// it before.
class NewFolderPanel : public QWidget
{
    Q_OBJECT

public:
    explicit NewFolderPanel(QWidget *parent);

    TextField *textField() const { return m_textField; }
    QWidget *box() const { return m_box; }
    QString name() const;
    void dismiss();

Q_SIGNALS:
    void saveRequested();
    void cancelRequested();

protected:
    // Follows the size of the screen it covers.
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_box;
    TextField *m_textField;
    FocusHold *m_focusHold;
};
