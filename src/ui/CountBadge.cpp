/*
 * Shows a non-negative count as white bold digits in a grey capsule, hiding itself while the count
 * is 0. setCount clamps the value, sets the accessible name to the same text, and asks for a new
 * size and a repaint; sizeHint and paintEvent both work from text().
 */
#include "ui/CountBadge.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 22;
constexpr int kPadding = 8;
} // namespace

CountBadge::CountBadge(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("countBadge"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    hide();
}

void CountBadge::setCount(int count)
{
    // A negative count is treated as 0, which hides the badge.
    m_count = qMax(0, count);
    setAccessibleName(text());
    setVisible(m_count > 0);
    updateGeometry();
    update();
}

QString CountBadge::text() const
{
    return m_count > 0 ? QString::asprintf("%i", m_count) : QString();
}

QSize CountBadge::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Never narrower than tall, so short text gives a circle: text 5 wide gives max(22, 21) = 22;
    // wider text stretches it into a capsule.
    return {qMax(kHeight, textWidth + 2 * kPadding), kHeight};
}

void CountBadge::paintEvent(QPaintEvent *)
{
    if (m_count <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the antialiased edge stays inside the widget; a radius of half the
    // height rounds both ends fully.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, QColor(0x8e, 0x8e, 0x93));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
