#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the keyboard inside one modal widget (an alert, a sheet, a popover, a
// panel, a screen presented over the window) from the moment it shows until
// it closes. Tab and Shift+Tab go round the scope's own visible controls (the
// scope calls focusNextPrev() from its focusNextPrevChild()), and focus that
// would land anywhere else in the window (a screen underneath taking it as it
// appears, a click on what lies dimmed below) comes back to where it was in
// the scope. Another modal that lies above this one (a later layer of the
// window, or a scope inside this one) may take the focus.
//
// release() lets go and gives the focus back to what had it before, when the
// focus was still in the scope.
class FocusHold : public QObject
{
    Q_OBJECT

public:
    // The hold belongs to scope.
    explicit FocusHold(QWidget *scope);
    ~FocusHold() override;

    // Starts holding and puts the focus on initial (when given and it is not
    // in the scope already).
    void hold(QWidget *initial);
    void release();
    bool isHolding() const { return m_holding; }

    // The scope's controls that Tab reaches, in Tab order.
    QList<QWidget *> tabStops() const;
    // Tab (next) or Shift+Tab inside the scope; false when not holding.
    bool focusNextPrev(bool next);

    // The holding scope that is topmost in window, or nullptr.
    static QWidget *topmostScope(QWidget *window);
    // Whether upper is drawn over lower, two widgets of one window: it lies
    // inside lower, or in a later layer (child) of the window.
    static bool liesAbove(const QWidget *upper, const QWidget *lower);

private:
    void focusChanged(QWidget *old, QWidget *now);
    bool contains(const QWidget *widget) const;
    // Whether other lies above this one: in a later layer of the window, or inside it.
    bool isAbove(const FocusHold *other) const;

    QWidget *m_scope;
    QPointer<QWidget> m_focusBefore;
    QPointer<QWidget> m_lastInside;
    bool m_holding = false;
};
