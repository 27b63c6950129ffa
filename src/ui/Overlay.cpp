#include "ui/Overlay.h"

#include "ui/FillParent.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

Overlay::Overlay(bool dimsBackground, QWidget *parent)
    : QWidget(parent)
    , m_panel(new QWidget(this))
    , m_dimsBackground(dimsBackground)
{
    m_panel->setObjectName(QStringLiteral("overlayPanel"));
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::Base);
    hide();
}

void Overlay::raiseStayingOnTop(QWidget *window)
{
    if (!window)
        return;
    const QList<Overlay *> overlays = window->findChildren<Overlay *>(Qt::FindDirectChildrenOnly);
    for (Overlay *overlay : overlays) {
        if (overlay->isShowing() && overlay->staysOnTop())
            overlay->raise();
    }
}

QWidget *Overlay::hostWindow(QWidget *context)
{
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
    if (m_showing || m_closed)
        return;
    m_showing = true;
    if (QWidget *host = hostWindow(context)) {
        setParent(host);
        FillParent::attach(this);
    } else {
        setParent(nullptr);
        setWindowFlag(Qt::Window);
        m_panel->adjustSize();
        resize(m_panel->size() + QSize(32, 32));
    }
    layoutPanel();
    show();
    raise();
}

bool Overlay::closeOverlay()
{
    if (!m_showing)
        return false;
    m_showing = false;
    m_closed = true;
    hide();
    deleteLater();
    return true;
}

int Overlay::panelHeightForWidth(int width) const
{
    if (QLayout *layout = m_panel->layout()) {
        if (layout->hasHeightForWidth())
            return layout->totalHeightForWidth(width);
        return layout->totalSizeHint().height();
    }
    return m_panel->sizeHint().height();
}

void Overlay::mousePressEvent(QMouseEvent *event)
{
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
    if (!m_dimsBackground || isWindow())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 80));
}

void Overlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_showing)
        layoutPanel();
}
