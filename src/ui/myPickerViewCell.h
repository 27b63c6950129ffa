#pragma once

#include <QFont>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

class QToolButton;
class myPickerTextField;

// One token of a token field: a capsule with a label, standing for an object
// (a recipient, a file path) that the field hands back through cells(). Drawn
// by itself: a vertical gradient fill and a 1-point border, darker while
// selected. A token made with a long-press recognizer reports a press held for
// the field's long-press interval once per press. A removable token shows a
// remove button at its right end ("Remove <label>" to screen readers, a Tab
// stop for the keyboard) that asks for its removal.
class myPickerViewCell : public QWidget
{
    Q_OBJECT

public:
    myPickerViewCell(const QString &label, const QVariant &object, myPickerTextField *field);

    QString label() const { return m_label; }
    QVariant object() const { return m_object; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    bool hasPressRecognizer() const { return m_hasPressRecognizer; }
    void setPressRecognizer(bool recognizes, int intervalMs);
    // The long-press report of the current press has been handled.
    bool touchRecognized() const { return m_touchRecognized; }
    void setTouchRecognized(bool recognized) { m_touchRecognized = recognized; }

    bool isRemovable() const { return m_removeButton != nullptr; }
    void setRemovable();
    QToolButton *removeButton() const { return m_removeButton; }

    // width = label width + 16 (and the remove button's width besides);
    // height = text height + 6. The field may give a token less width than
    // this, and the label is then cut with "…".
    QSize sizeThatFits() const;
    QSize sizeHint() const override { return sizeThatFits(); }

Q_SIGNALS:
    // The press was held long enough (the first report of each press only).
    void longPressed(myPickerViewCell *cell);
    void removeRequested(myPickerViewCell *cell);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pressHeld();

    QString m_label;
    QVariant m_object;
    myPickerTextField *m_field;
    bool m_selected = false;
    bool m_hasPressRecognizer = false;
    bool m_touchRecognized = false;
    QTimer m_pressTimer;
    QToolButton *m_removeButton = nullptr;
};
