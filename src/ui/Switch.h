#pragma once

#include <QAbstractButton>

// An on/off switch. valueChanged() reports every change that did not come from
// setOn(): a tap, the keyboard, or assistive technology's press or toggle action
// (which toggles without a click). Screens store the setting on valueChanged(),
// so the switch always stores what it shows. setOn() from code shows a state
// without reporting it; toggled() follows every change. The owner gives it an
// accessible name (what it switches).
class Switch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Switch(QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on, bool animated = false);

    QSize sizeHint() const override;

Q_SIGNALS:
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_settingFromCode = false;
};
