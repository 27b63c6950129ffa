#pragma once

#include <QAbstractButton>

// An on/off switch. clicked() comes only from the user (a tap or the keyboard);
// setOn() from code changes the state without it. toggled() follows every change.
// The owner gives it an accessible name (what it switches).
class Switch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Switch(QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on, bool animated = false);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
