#pragma once

#include "screens/connection/ChoiceTableVC.h"
#include "screens/connection/ConnectionSettingsServices.h"

#include <QStringList>
#include <QVariantMap>

// The relay endpoint: a section "Servers:" with the hosts of "Net.plist"
// (address below each) and a section "Ports:" with its ports, checkmarks on
// the current ones. Each choice is stored at once in "serverSettings"; a new
// port also has the device's firewall rules sent again (they open the relay
// port), a new host does not.
class serverSettingsVC : public ChoiceTableVC
{
    Q_OBJECT

public:
    explicit serverSettingsVC(ServerSettingsServices services, QWidget *parent = nullptr);

    void viewDidLoad() override;

protected:
    QList<Section> sections() const override;
    bool isChosen(const IndexPath &indexPath) const override;
    void choose(const IndexPath &indexPath) override;

private:
    void store();

    ServerSettingsServices m_services;
    QVariantMap m_hosts;
    QVariantMap m_ports;
    QStringList m_hostKeys;
    QStringList m_portKeys;
    QString m_currentServer;
    QString m_currentPort;
    QVariantMap m_settings;
};
