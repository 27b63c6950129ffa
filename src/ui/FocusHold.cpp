#include "ui/FocusHold.h"

#include <QApplication>
#include <QWidget>

namespace {

QList<FocusHold *> &holding()
{
    static QList<FocusHold *> holds;
    return holds;
}

// The widget's ancestor that is a direct child of its window: the layer it
// is drawn in.
const QWidget *layerOf(const QWidget *widget)
{
    while (!widget->isWindow() && widget->parentWidget() && !widget->parentWidget()->isWindow())
        widget = widget->parentWidget();
    return widget;
}

bool takesTab(const QWidget *widget, const QWidget *scope)
{
    return widget->isVisibleTo(scope) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
           && !widget->focusProxy();
}

} // namespace

FocusHold::FocusHold(QWidget *scope)
    : QObject(scope)
    , m_scope(scope)
{
    connect(qApp, &QApplication::focusChanged, this, &FocusHold::focusChanged);
}

FocusHold::~FocusHold()
{
    holding().removeAll(this);
}

void FocusHold::hold(QWidget *initial)
{
    if (!m_holding) {
        m_holding = true;
        // While the window is in the background the application's focus is
        // elsewhere; what the window gives the focus to on its return counts.
        QWidget *focused = QApplication::focusWidget();
        m_focusBefore = focused && focused->window() == m_scope->window() ? focused : m_scope->window()->focusWidget();
        holding().append(this);
    }
    if (initial && !contains(QApplication::focusWidget()))
        initial->setFocus(Qt::PopupFocusReason);
}

void FocusHold::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    holding().removeAll(this);
    // The window's own focus counts, not the application's: keys reach a
    // window that was never activated (no window manager to activate it),
    // and the focus must not be left to fall on whatever comes next in the
    // chain, such as a Cancel button.
    if (contains(m_scope->window()->focusWidget()) && m_focusBefore && m_focusBefore->isVisible()
        && m_focusBefore->isEnabled() && !contains(m_focusBefore))
        m_focusBefore->setFocus(Qt::PopupFocusReason);
}

bool FocusHold::contains(const QWidget *widget) const
{
    return widget && (widget == m_scope || m_scope->isAncestorOf(widget));
}

QList<QWidget *> FocusHold::tabStops() const
{
    QList<QWidget *> stops;
    for (QWidget *widget = m_scope->nextInFocusChain(); widget && widget != m_scope;
         widget = widget->nextInFocusChain()) {
        if (m_scope->isAncestorOf(widget) && takesTab(widget, m_scope) && !stops.contains(widget))
            stops.append(widget);
    }
    return stops;
}

bool FocusHold::focusNextPrev(bool next)
{
    if (!m_holding)
        return false;
    const QList<QWidget *> stops = tabStops();
    if (stops.isEmpty())
        return true;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : stops.size() - 1;
    else
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool FocusHold::isAbove(const FocusHold *other) const
{
    return other != this && other->m_scope->window() == m_scope->window() && liesAbove(other->m_scope, m_scope);
}

bool FocusHold::liesAbove(const QWidget *upper, const QWidget *lower)
{
    if (lower->isAncestorOf(upper))
        return true;
    const QWidget *upperLayer = layerOf(upper);
    const QWidget *lowerLayer = layerOf(lower);
    if (upperLayer == lowerLayer || upperLayer->isWindow() || lowerLayer->isWindow())
        return false;
    const QObjectList layers = upperLayer->parentWidget()->children();
    return layers.indexOf(upperLayer) > layers.indexOf(lowerLayer);
}

void FocusHold::focusChanged(QWidget *old, QWidget *now)
{
    if (!m_holding || !m_scope->isVisible())
        return;
    if (contains(now)) {
        m_lastInside = now;
        return;
    }
    // Only the topmost modal of a window holds it; one above may take the focus.
    for (const FocusHold *other : std::as_const(holding())) {
        if (other->m_scope->isVisible() && isAbove(other))
            return;
    }
    if (now) {
        // A window of its own (a file dialog) is not under this one.
        if (now->window() != m_scope->window())
            return;
    } else if (!contains(old) || QApplication::activeWindow() != m_scope->window()) {
        // The window itself went to the background: the focus returns with it.
        return;
    }
    QWidget *back = m_lastInside;
    if (!back || !contains(back) || !back->isVisible() || !back->isEnabled()) {
        const QList<QWidget *> stops = tabStops();
        back = stops.isEmpty() ? m_scope : stops.first();
    }
    // A control that let go of the focus on purpose (a field putting the
    // keyboard away) leaves it with the scope, where Escape still reaches.
    if (!now)
        back = m_scope;
    back->setFocus(Qt::OtherFocusReason);
}

QWidget *FocusHold::topmostScope(QWidget *window)
{
    const FocusHold *top = nullptr;
    for (const FocusHold *hold : std::as_const(holding())) {
        if (hold->m_scope->window() != window || !hold->m_scope->isVisible())
            continue;
        if (!top || top->isAbove(hold))
            top = hold;
    }
    return top ? top->m_scope : nullptr;
}
