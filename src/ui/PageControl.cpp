/*
 * Keeps a page count and a current index clamped to it and paints them as a centred row of dots.
 * Clicks and Left/Right keys go through step, which moves one page and is the only place that
 * emits valueChanged. The setters clamp silently and refresh an accessible name such as "page 2 of
 * 5".
 */
#include "ui/PageControl.h"

#include "ui/FocusMark.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int dotSize = 7;
constexpr int dotSpacing = 9;
}

PageControl::PageControl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageControl"));
    setFocusPolicy(Qt::TabFocus);
    updateAccessibleName();
}

void PageControl::setNumberOfPages(int pages)
{
    // A negative count becomes 0. The current page is pulled onto the last page: with 5 pages at
    // page 4, setNumberOfPages(3) leaves page 2; with no pages it is 0.
    m_pages = std::max(0, pages);
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    updateAccessibleName();
    updateGeometry();
    update();
}

void PageControl::setCurrentPage(int page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    updateAccessibleName();
    update();
}

QSize PageControl::sizeHint() const
{
    // Each dot takes 16 pixels, so 3 pages ask for 48; even with no pages the hint is one dot
    // wide.
    return {std::max(1, m_pages) * (dotSize + dotSpacing), 20};
}

void PageControl::updateAccessibleName()
{
    // With no pages the name is empty.
    setAccessibleName(m_pages > 0 ? tr("page %1 of %2").arg(m_current + 1).arg(m_pages) : QString());
}

void PageControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FocusMark::paintIfFocused(painter, *this);
    if (m_pages <= 1)
        return; // a single page needs no dots, as on the phone
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // For 3 pages the row is 3*7 + 2*9 = 39 wide, so in a 48-pixel widget the first dot starts at
    // x = 4.
    const int total = m_pages * dotSize + (m_pages - 1) * dotSpacing;
    int x = (width() - total) / 2;
    const int y = (height() - dotSize) / 2;
    for (int page = 0; page < m_pages; ++page) {
        painter.setBrush(page == m_current ? QColor(0x30, 0x30, 0x30) : QColor(0xb0, 0xb0, 0xb0));
        painter.drawEllipse(x, y, dotSize, dotSize);
        x += dotSize + dotSpacing;
    }
}

void PageControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pages <= 1 || event->button() != Qt::LeftButton)
        return;
    // The side is decided by the widget's middle, not by where the current dot is.
    step(event->position().x() < width() / 2 ? -1 : 1);
}

void PageControl::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is allowed so that keypad arrows count as plain.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        step(event->key() == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PageControl::step(int step)
{
    if (m_pages <= 1)
        return;
    // At either end the clamp leaves the page unchanged, so no signal is sent.
    const int page = std::clamp(m_current + step, 0, m_pages - 1);
    if (page == m_current)
        return;
    m_current = page;
    updateAccessibleName();
    update();
    Q_EMIT valueChanged(page);
}
