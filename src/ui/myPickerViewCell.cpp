/*
 * A token drawn as a capsule inside its field. It holds its label and object, paints itself in
 * colours that follow its selected state, and sizes itself from the label's width plus room for an
 * optional remove button. A press tells the field first through cellTouched, then starts a
 * single-shot timer when the press recognizer is on; a release before it fires stops it, otherwise
 * pressHeld emits longPressed. The remove button, made by setRemovable, emits removeRequested with
 * the token.
 */
#include "ui/myPickerViewCell.h"

#include "ui/myPickerTextField.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// The capsule's colours: fill top to bottom, and the border (a gradient in the
// normal state, one colour when selected).
struct CapsuleStyle
{
    QColor fillTop, fillBottom, borderTop, borderBottom, text;
};

const CapsuleStyle &styleFor(bool selected)
{
    static const CapsuleStyle normal{{221, 231, 248}, {188, 206, 241}, {161, 187, 255}, {118, 130, 214}, Qt::black};
    static const CapsuleStyle chosen{{79, 144, 255}, {49, 90, 255}, {53, 94, 255}, {53, 94, 255}, Qt::white};
    // Both styles are function-local statics, built once and shared by every token.
    return selected ? chosen : normal;
}

// The remove button's side; it sits inside the capsule's right end.
int removeButtonSide(const QFont &font)
{
    // The button's side is the font's height, the same as the label's line.
    return QFontMetrics(font).height();
}

} // namespace

myPickerViewCell::myPickerViewCell(const QString &label, const QVariant &object, myPickerTextField *field)
    : QWidget(field)
    , m_label(label)
    , m_object(object)
    , m_field(field)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The keyboard stays with the field, which moves the selection among tokens itself.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    setObjectName(QStringLiteral("token"));
    m_pressTimer.setSingleShot(true);
    connect(&m_pressTimer, &QTimer::timeout, this, &myPickerViewCell::pressHeld);
}

void myPickerViewCell::setSelected(bool selected)
{
    // An unchanged state returns early: no accessibility event, no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    // The event names only the selected flag as changed.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void myPickerViewCell::setPressRecognizer(bool recognizes, int intervalMs)
{
    m_hasPressRecognizer = recognizes;
    // The interval is stored even when the recognizer is off, so turning it on later keeps it.
    m_pressTimer.setInterval(intervalMs);
}

void myPickerViewCell::setRemovable()
{
    // A second call changes nothing; a token has at most one remove button.
    if (m_removeButton)
        return;
    m_removeButton = new QToolButton(this);
    m_removeButton->setObjectName(QStringLiteral("removeTokenButton"));
    m_removeButton->setText(QStringLiteral("\u00D7"));
    m_removeButton->setAccessibleName(QStringLiteral("Remove %1").arg(m_label));
    m_removeButton->setToolTip(m_removeButton->accessibleName());
    m_removeButton->setAutoRaise(true);
    m_removeButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_removeButton, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(this); });
    m_removeButton->show();
    // The token's size grows by the button's side, so its layout has to be asked again.
    updateGeometry();
}

QSize myPickerViewCell::sizeThatFits() const
{
    const QFontMetrics metrics(font());
    // Label advance plus 8 on each side, plus the button: a 40-wide label in a 14-high font gives
    // 70 by 20 with the button, 56 by 20 without.
    const int width = metrics.horizontalAdvance(m_label) + 16;
    const int button = m_removeButton ? removeButtonSide(font()) : 0;
    return {width + button, metrics.height() + 6};
}

void myPickerViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_removeButton) {
        // The side is limited to the token's height so the button fits a short token; it sits 4 in
        // from the right end, centred vertically.
        const int side = std::min(removeButtonSide(font()), height());
        m_removeButton->setGeometry(width() - side - 4, (height() - side) / 2, side, side);
    }
}

void myPickerViewCell::paintEvent(QPaintEvent * /*event*/)
{
    const CapsuleStyle &style = styleFor(m_selected);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 inset keeps the 1-wide pen inside the widget, and a radius of half the height makes
    // round ends.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = box.height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);

    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, style.fillTop);
    fill.setColorAt(1, style.fillBottom);
    QLinearGradient border(box.topLeft(), box.bottomLeft());
    border.setColorAt(0, style.borderTop);
    border.setColorAt(1, style.borderBottom);
    painter.setPen(QPen(QBrush(border), 1.0));
    painter.setBrush(fill);
    painter.drawPath(capsule);

    const int button = m_removeButton ? removeButtonSide(font()) : 0;
    // The text area leaves 8 at each side and 3 above and below, and gives the button its width at
    // the right.
    const QRect textArea = rect().adjusted(8, 3, -8 - button, -3);
    painter.setPen(style.text);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // The token was sized from the label's advance: only a shortened one is cut.
    const QString shown = metrics.horizontalAdvance(m_label) <= textArea.width()
                              ? m_label
                              : metrics.elidedText(m_label, Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shown);
}

void myPickerViewCell::mousePressEvent(QMouseEvent *event)
{
    // The field hears of the press before the timer starts, so the token is selected before any
    // long press.
    m_field->cellTouched(this);
    if (m_hasPressRecognizer)
        m_pressTimer.start();
    // Accepting keeps the press from reaching the field underneath.
    event->accept();
}

void myPickerViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressTimer.stop();
    event->accept();
}

void myPickerViewCell::pressHeld()
{
    // Once m_touchRecognized is set, later held presses emit nothing.
    if (m_touchRecognized)
        return;
    m_touchRecognized = true;
    Q_EMIT longPressed(this);
}
