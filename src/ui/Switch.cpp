/*
 * Paints a checkable button as a rounded track with a round knob at the left when off and at the
 * right when on. toggled() is turned into valueChanged() except while setOn() is changing the
 * state.
 */
#include "ui/Switch.h"

#include <QPainter>

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("switch"));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // toggled is emitted synchronously inside setChecked, which setOn wraps in the flag, so
    // changes made from code are filtered out here.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_settingFromCode)
            Q_EMIT valueChanged(on);
    });
}

void Switch::setOn(bool on, bool /*animated*/)
{
    m_settingFromCode = true;
    // setChecked emits toggled only when the state changes; setting the current state again does
    // nothing.
    setChecked(on);
    m_settingFromCode = false;
}

QSize Switch::sizeHint() const
{
    return {51, 31};
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A radius of half the height gives the track fully round ends.
    const qreal radius = track.height() / 2;
    painter.setPen(QColor(0xe5, 0xe5, 0xea));
    painter.setBrush(isChecked() ? QColor(0x4c, 0xd9, 0x64) : QColor(0xff, 0xff, 0xff));
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.drawRoundedRect(track, radius, radius);

    // The knob is 2 px shorter than the track and inset 1 px: at the 51×31 hint, the track is
    // 49×29 and the knob is 27 across.
    const qreal knob = track.height() - 2;
    const qreal x = isChecked() ? track.right() - knob - 1 : track.left() + 1;
    painter.setPen(QColor(0xd0, 0xd0, 0xd0));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
    // The focus ring redraws the track outline, dotted, in the palette's highlight color.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, radius, radius);
    }
}
