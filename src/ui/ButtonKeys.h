#pragma once

#include <QObject>

// The keys on the push or tool button that has the keyboard focus on a
// screen. Return and Enter press it, as Space does: Qt leaves Return to Space
// outside a dialog. Typed characters stop at it: a text field that holds a
// button (a field's side button, a token's remove button) would otherwise
// take them, and Return, on their way up as its own, and the letters would
// land in a field the user is not in. Buttons of alerts and sheets are left
// to them: they have rules of their own.
class ButtonKeys : public QObject
{
public:
    // Installs the one filter on the application; later calls change nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
