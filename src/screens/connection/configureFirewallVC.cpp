/*
 * Lets the user pick one of four firewall settings for the profile being edited and keeps the pick
 * locally until Save. ChoiceTableVC asks sections for a single section without a header, asks
 * isChosen where to draw the checkmark, and calls choose on each tap. Save passes the kept value
 * to the callback and dismisses the screen.
 */
#include "configureFirewallVC.h"

#include "ui/BarButtonItem.h"

// The row number and the setting value are the same number: row 2 is "Block all but mail and web".
// Any other number gives an empty title.
QString configureFirewallVC::settingTitle(int setting)
{
    switch (setting) {
    case 0: return QStringLiteral("Don't modify firewall rules");
    case 1: return QStringLiteral("Use default firewall rules");
    case 2: return QStringLiteral("Block all but mail and web");
    case 3: return QStringLiteral("Allow all outbound traffic");
    default: return {};
    }
}

configureFirewallVC::configureFirewallVC(int firewallSetting, std::function<void(int)> setFirewallSetting,
                                         QWidget *parent)
    : ChoiceTableVC(parent)
    , m_firewallSetting(firewallSetting)
    , m_setFirewallSetting(std::move(setFirewallSetting))
{
    setObjectName(QStringLiteral("configureFirewallVC"));
    setTitle(QStringLiteral("Firewall"));
    auto *save = new BarButtonItem(QStringLiteral("Save"));
    auto *cancel = new BarButtonItem(QStringLiteral("Cancel"));
    connect(save, &BarButtonItem::triggered, this, &configureFirewallVC::save);
    connect(cancel, &BarButtonItem::triggered, this, &configureFirewallVC::cancel);
    setLeftBarButtonItem(cancel);
    setRightBarButtonItem(save);
}

QList<ChoiceTableVC::Section> configureFirewallVC::sections() const
{
    Section section;
    // The rows come from settingCount, so a new setting needs both a new case in settingTitle and
    // a larger count.
    for (int setting = 0; setting < settingCount; ++setting)
        section.rows.append({settingTitle(setting), {}});
    return {section};
}

bool configureFirewallVC::isChosen(const IndexPath &indexPath) const
{
    // A stored setting outside 0 to 3 leaves every row unchecked until a row is tapped.
    return indexPath.row == m_firewallSetting;
}

void configureFirewallVC::choose(const IndexPath &indexPath)
{
    // Only the local copy changes; nothing leaves the screen before Save.
    m_firewallSetting = indexPath.row;
}

void configureFirewallVC::save()
{
    // The callback may be empty, and Save then only closes the screen.
    if (m_setFirewallSetting)
        m_setFirewallSetting(m_firewallSetting);
    dismissViewController(true);
}

void configureFirewallVC::cancel()
{
    // The pick is discarded, and the editor keeps the value it had.
    dismissViewController(true);
}
