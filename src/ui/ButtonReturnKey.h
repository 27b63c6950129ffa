#pragma once

#include <QObject>

// Return and Enter press the push or tool button that has the keyboard focus
// on a screen, as Space does. Qt leaves Return to Space outside a dialog, and
// a text field that holds a button (a field's side button, a token's remove
// button) would take the key on its way up and act on it as its own. Buttons
// of alerts and sheets are left to them: they have rules of their own.
class ButtonReturnKey : public QObject
{
public:
    // Installs the one filter on the application; later calls change nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
