#pragma once

#include "screens/connection/ChoiceTableVC.h"
#include "screens/connection/ConnectionSettingsServices.h"

#include <QStringList>
#include <QVariantMap>

// The web proxy, its compression port and the search engine: three sections
// of choices with checkmarks. The choices are stored in "webSettings" when the
// screen is about to disappear.
class webSettingsVC : public ChoiceTableVC
{
    Q_OBJECT

public:
    explicit webSettingsVC(WebSettingsServices services, QWidget *parent = nullptr);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

protected:
    QList<Section> sections() const override;
    bool isChosen(const IndexPath &indexPath) const override;
    void choose(const IndexPath &indexPath) override;

private:
    WebSettingsServices m_services;
    QVariantMap m_hosts;
    QStringList m_hostKeys;
    QString m_currentServer;
    QString m_currentPort;
    QString m_currentSearchServer;
    QVariantMap m_settings;
};
