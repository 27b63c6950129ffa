/*
 * A table cell with a word-wrapped eliding label and a switch. setData fills both and records the
 * key and an optional target. Each switch change goes to the target, or into UserDefaults under
 * the key. layoutSubviews gives the switch a fixed offset from the right edge and the label the
 * rest of the row; entering editing nudges the switch left.
 */
#include "LabelSwitchViewCell.h"

#include "platform/UserDefaults.h"
#include "ui/ElidingLabel.h"
#include "ui/Switch.h"

#include <QLabel>

#include <algorithm>

namespace {

constexpr int editingShift = 25;
// Between the label and the switch.
constexpr int labelGap = 8;

void setPixelSize(QLabel *label, int size)
{
    QFont font = label->font();
    font.setPixelSize(size);
    label->setFont(font);
}

} // namespace

LabelSwitchViewCell::LabelSwitchViewCell(UserDefaults &defaults, const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent)
    , m_defaults(defaults)
    , m_label(new ElidingLabel(this))
    , m_value(new Switch(this))
{
    setObjectName(QStringLiteral("labelSwitchViewCell"));
    m_label->setText(QStringLiteral("Not set"));
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setWordWrap(true);
    setPixelSize(m_label, 14);
    m_value->setObjectName(QStringLiteral("value"));
    m_value->setAccessibleName(m_label->text());
    m_value->setOn(true);
    connect(m_value, &Switch::valueChanged, this, &LabelSwitchViewCell::switchDidChange);
    setSelectionStyle(SelectionStyle::None);
}

void LabelSwitchViewCell::setData(const Data &data)
{
    m_label->setText(data.label);
    m_value->setAccessibleName(data.label);
    m_value->setOn(data.initial);
    m_preference = data.key;
    m_target.set(data.target);
    // This flag is kept apart from m_target, so a target that has gone away still stops the cell
    // from writing the default.
    m_hasTarget = data.target != nullptr;
}

QString LabelSwitchViewCell::name() const
{
    return m_label->text();
}

void LabelSwitchViewCell::switchDidChange()
{
    if (m_hasTarget) {
        if (LabelSwitchTarget *target = m_target.get())
            target->switchDidChange(this);
        return;
    }
    m_defaults.set(m_preference, m_value->isOn());
}

void LabelSwitchViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // While editing, only the base layout applies, so the shifted switch is not moved back.
    if (isEditing())
        return;
    const int w = width();
    const bool wide = w > 500;
    if (wide)
        setPixelSize(m_label, 16);
    const QSize switchSize = m_value->sizeHint();
    // For example, a 320-wide row puts the switch at x 240 and the label at x 20 with width 212. A
    // 768-wide row puts the switch at 568 and the label at 70 with width 490.
    const int switchX = w - (wide ? 200 : 80);
    m_value->setGeometry(switchX, 7, switchSize.width(), switchSize.height());
    // The label has all the room up to the switch, so that only a text too
    // long for the row is cut.
    const int labelX = 20 + (wide ? 50 : 0);
    m_label->setGeometry(labelX, 7, std::max(0, switchX - labelGap - labelX), 30);
}

void LabelSwitchViewCell::setEditing(bool editing, bool animated)
{
    // This is read before the base call changes isEditing(), so a repeated setEditing(true) does
    // not shift the switch twice.
    const bool changed = editing != isEditing();
    TableViewCell::setEditing(editing, animated);
    // Leaving editing lays the switch out at its place again.
    if (changed && editing)
        m_value->move(m_value->x() - editingShift, m_value->y());
}
