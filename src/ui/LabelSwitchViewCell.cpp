#include "LabelSwitchViewCell.h"

#include "platform/UserDefaults.h"
#include "ui/ElidingLabel.h"
#include "ui/Switch.h"

#include <QLabel>

namespace {

constexpr int editingShift = 25;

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
    if (isEditing())
        return;
    const int w = width();
    const bool wide = w > 500;
    m_label->setGeometry(20 + (wide ? 50 : 0), 7, int(0.55 * w), 30);
    if (wide)
        setPixelSize(m_label, 16);
    const QSize switchSize = m_value->sizeHint();
    m_value->setGeometry(w - (wide ? 200 : 80), 7, switchSize.width(), switchSize.height());
}

void LabelSwitchViewCell::setEditing(bool editing, bool animated)
{
    const bool changed = editing != isEditing();
    TableViewCell::setEditing(editing, animated);
    // Leaving editing lays the switch out at its place again.
    if (changed && editing)
        m_value->move(m_value->x() - editingShift, m_value->y());
}
