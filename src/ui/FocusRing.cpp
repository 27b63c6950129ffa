/*
 * A transparent overlay follows the application's focus. When a scroll area that is not a
 * TableView gains the focus inside the window, the ring becomes that view's child, tracks its size
 * and paints the mark. Otherwise it hides under the window.
 */
#include "ui/FocusRing.h"

#include "ui/FocusMark.h"
#include "ui/TableView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>

FocusRing::FocusRing(QWidget *window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusMoved(now); });
}

void FocusRing::attach(QWidget *window)
{
    // A second attach finds the existing direct child and does nothing, so each window has one
    // ring.
    if (window && !window->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly))
        new FocusRing(window);
}

void FocusRing::focusMoved(QWidget *now)
{
    if (m_marked)
        m_marked->removeEventFilter(this);
    // A list's rows mark themselves; a view is marked while it has the focus.
    auto *view = qobject_cast<QAbstractScrollArea *>(now);
    const bool marks = view && !qobject_cast<TableView *>(view) && m_window && m_window->isAncestorOf(view);
    m_marked = marks ? view : nullptr;
    if (!m_marked) {
        hide();
        // Moving back under the window keeps the ring from being deleted along with a view that
        // later goes away.
        setParent(m_window);
        return;
    }
    setParent(m_marked);
    m_marked->installEventFilter(this);
    place();
    show();
}

void FocusRing::place()
{
    setGeometry(m_marked->rect());
    // Raising it makes it paint over the view's viewport and scroll bars, which are children of
    // the view too.
    raise();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_marked && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!m_marked || !m_marked->hasFocus())
        return;
    QPainter painter(this);
    FocusMark::paintIfFocused(painter, *m_marked);
}
