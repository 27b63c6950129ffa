#pragma once

#include "screens/connection/ChoiceTableVC.h"

#include <QPointer>

class BarButtonItem;

// The device's firewall setting for the profile being edited: four rows, a
// checkmark on the current one. Save hands the choice to the editor (which
// stores it with its next Save) through setFirewallSetting; Cancel changes
// nothing. Presented modally by the profile editor, in a navigation
// controller of its own.
class configureFirewallVC : public ChoiceTableVC
{
    Q_OBJECT

public:
    // The row texts; the values are the rows' numbers.
    static QString settingTitle(int setting);
    static constexpr int settingCount = 4;
    static constexpr int defaultSetting = 2;

    // setFirewallSetting receives the chosen value on Save.
    configureFirewallVC(int firewallSetting, std::function<void(int)> setFirewallSetting, QWidget *parent = nullptr);

    int firewallSetting() const { return m_firewallSetting; }
    void save();
    void cancel();

protected:
    QList<Section> sections() const override;
    bool isChosen(const IndexPath &indexPath) const override;
    void choose(const IndexPath &indexPath) override;

private:
    int m_firewallSetting;
    std::function<void(int)> m_setFirewallSetting;
};
