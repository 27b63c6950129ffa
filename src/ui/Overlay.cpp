/*
 * Builds a full-window layer around one bordered panel. showOverlay parents the layer to a host
 * window and stretches it over that window, or, with no host, makes it a window sized to the
 * panel, then moves the focus into the panel. closeOverlay releases the focus hold, hides the
 * layer and deletes it later. While it shows, the layer swallows mouse presses, releases and wheel
 * events, treats a press outside the panel as a backdrop tap, and maps plain Escape and
 * Return/Enter to virtual hooks. Subclasses place the panel in layoutPanel, which runs on show and
 * on every resize while showing.
 */
#include "ui/Overlay.h"

#include "ui/FillParent.h"
#include "ui/FocusHold.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Panels float over pages of the same light greys: without an edge a
// popover or panel melts into what lies under it. The edge is drawn inside
// the panel's one-pixel margin, so no content covers it.
class OverlayPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QColor(0x8e, 0x8e, 0x93));
        // Shrinking the rect by one pixel keeps the right and bottom lines inside the widget, on
        // the one-pixel margins set in the constructor.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

Overlay::Overlay(bool dimsBackground, QWidget *parent)
    : QWidget(parent)
    , m_panel(new OverlayPanel(this))
    , m_focusHold(new FocusHold(this))
    , m_dimsBackground(dimsBackground)
{
    m_panel->setObjectName(QStringLiteral("overlayPanel"));
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::Base);
    m_panel->setContentsMargins(1, 1, 1, 1);
    // Starts hidden; nothing shows until showOverlay.
    hide();
}

void Overlay::raiseStayingOnTop(QWidget *window)
{
    if (!window)
        return;
    // Only direct children of the window that are showing and stay on top are raised, each in
    // turn, in list order.
    const QList<Overlay *> overlays = window->findChildren<Overlay *>(Qt::FindDirectChildrenOnly);
    for (Overlay *overlay : overlays) {
        if (overlay->isShowing() && overlay->staysOnTop())
            overlay->raise();
    }
}

void Overlay::setDimsBackground(bool dims)
{
    m_dimsBackground = dims;
    update();
}

QWidget *Overlay::hostWindow(QWidget *context)
{
    // Tried in this order: context's window, then the active window unless it is itself an
    // overlay, then the first visible top-level plain window or dialog; otherwise null.
    if (context)
        return context->window();
    QWidget *active = QApplication::activeWindow();
    if (active && !qobject_cast<Overlay *>(active))
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && !qobject_cast<Overlay *>(window)
            && (type == Qt::Window || type == Qt::Dialog))
            return window;
    }
    return nullptr;
}

void Overlay::showOverlay(QWidget *context)
{
    // One-shot: a second show while showing does nothing, and once closed the overlay never shows
    // again.
    if (m_showing || m_closed)
        return;
    m_showing = true;
    m_context = context;
    if (QWidget *host = hostWindow(context)) {
        setParent(host);
        FillParent::attach(this);
    } else {
        setParent(nullptr);
        setWindowFlag(Qt::Window);
        m_panel->adjustSize();
        // As its own window it is 32 pixels wider and taller than the panel's adjusted size.
        resize(m_panel->size() + QSize(32, 32));
    }
    layoutPanel();
    show();
    raise();
    // As a window it takes the focus directly; as a child layer FocusHold keeps the focus inside
    // it.
    if (isWindow())
        activateWindow();
    if (isWindow())
        initialFocus()->setFocus(Qt::PopupFocusReason);
    else
        m_focusHold->hold(initialFocus());
}

QWidget *Overlay::initialFocus() const
{
    const QList<QWidget *> stops = m_focusHold->tabStops();
    // With no tab stops in the panel, the overlay itself takes the focus.
    return stops.isEmpty() ? const_cast<Overlay *>(this) : stops.first();
}

bool Overlay::focusNextPrevChild(bool next)
{
    if (isWindow() || !m_showing)
        return QWidget::focusNextPrevChild(next);
    // Tab never leaves for the screen underneath, which cannot be touched.
    return m_focusHold->focusNextPrev(next);
}

void Overlay::keyPressEvent(QKeyEvent *event)
{
    // Any modifier other than the keypad one, such as Shift+Escape, goes to the base class
    // untouched.
    if (!m_showing || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        escapePressed();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        returnPressed();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool Overlay::closeOverlay()
{
    if (!m_showing)
        return false;
    m_showing = false;
    // m_closed is what keeps showOverlay from reopening a dismissed overlay.
    m_closed = true;
    m_focusHold->release();
    hide();
    deleteLater();
    return true;
}

int Overlay::panelHeightForWidth(int width) const
{
    // Uses the layout's height-for-width when it has one, else the layout's size hint, else the
    // panel's own hint.
    if (QLayout *layout = m_panel->layout()) {
        if (layout->hasHeightForWidth())
            return layout->totalHeightForWidth(width);
        return layout->totalSizeHint().height();
    }
    return m_panel->sizeHint().height();
}

QRect Overlay::contextArea() const
{
    // Walks up from the context to its window, looking for another showing overlay with the same
    // parent; that overlay's panel box is mapped into this overlay's coordinates and cut to its
    // rect.
    for (QWidget *widget = m_context; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        auto *holder = qobject_cast<Overlay *>(widget);
        if (!holder || holder == this || !holder->isShowing() || holder->parentWidget() != parentWidget())
            continue;
        const QRect box = holder->m_panel->geometry().translated(holder->pos() - pos());
        return box.intersected(rect());
    }
    return rect();
}

void Overlay::mousePressEvent(QMouseEvent *event)
{
    // Accepted in every case so no press falls through to the window underneath.
    event->accept();
    if (m_showing && !m_panel->geometry().contains(event->position().toPoint()))
        backdropTapped();
}

void Overlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void Overlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void Overlay::paintEvent(QPaintEvent *)
{
    // Dimming is drawn only as a child layer: alpha 80 of 255 over the whole window.
    if (!m_dimsBackground || isWindow())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 80));
}

void Overlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Relayout happens only while showing, since the panel is placed by showOverlay first.
    if (m_showing)
        layoutPanel();
}
