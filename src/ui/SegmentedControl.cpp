/*
 * Builds a row of checkable push buttons, one per title, in an exclusive QButtonGroup whose ids
 * are the segment indexes. m_selected mirrors the checked button. valueChanged fires only when a
 * click picks a different segment.
 */
#include "ui/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent)
    , m_titles(titles)
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("segmentedControl"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each button's group id equals its list index, so idClicked reports the segment index
    // directly.
    for (int index = 0; index < titles.size(); ++index) {
        auto *button = new QPushButton(titles[index], this);
        button->setObjectName(QStringLiteral("segment%1").arg(index));
        button->setAccessibleName(titles[index]);
        button->setCheckable(true);
        m_group->addButton(button, index);
        layout->addWidget(button);
        m_buttons.append(button);
    }
    // idClicked comes from the user only; checking a button from code does not send it.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        // Clicking the segment that is already selected emits nothing.
        if (index == m_selected)
            return;
        m_selected = index;
        Q_EMIT valueChanged(index);
    });
}


void SegmentedControl::setSelectedSegmentIndex(int index)
{
    if (index < 0 || index >= m_buttons.size()) {
        m_selected = -1;
        // An exclusive group keeps one button checked, so exclusivity is dropped while every
        // button is unchecked, then restored. -1 or any out-of-range index clears the selection
        // this way.
        m_group->setExclusive(false);
        for (QPushButton *button : m_buttons)
            button->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_selected = index;
    // In the exclusive group, checking this button unchecks the previous one. No idClicked
    // follows, so valueChanged stays silent.
    m_buttons[index]->setChecked(true);
}

void SegmentedControl::setEnabledForSegment(bool enabled, int index)
{
    // Out-of-range indexes are ignored.
    if (index >= 0 && index < m_buttons.size())
        m_buttons[index]->setEnabled(enabled);
}
