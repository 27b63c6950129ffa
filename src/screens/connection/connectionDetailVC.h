#pragma once

#include "ui/ViewController.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>

class BarButtonItem;
class QLabel;
class QPushButton;
class TextField;

// The profile editor: the device's address (four parts of 0 to 255), its port
// (0 to 65535) and its log-on password, and for the devices that take firewall
// rules from us the firewall setting. The fields take digits only and never a
// value out of range. Save hands the edited "settings" and the password to the
// connection type screen, which stores them; Cancel drops the edits; Default
// loads the network configuration's values of the profile, Reset the stored
// ones. Save saves at once, also while a field is being edited: there is no
// on-screen keyboard to close first.
//
// An address or port the profile does not have (or an address that is not
// four parts) shows empty and locked, and is not written by Save. The
// password is shown masked only, and only a non-empty one is kept.
class connectionDetailVC : public ViewController
{
    Q_OBJECT

public:
    // What the editor is handed by the connection type screen.
    struct Opener
    {
        // The network configuration's entry of the profile ({"index", "name", "entries"}).
        QVariantMap defaultSettings;
        // The stored "settings" of the active profile and its device password.
        std::function<QVariantMap()> storedSettings;
        std::function<QString()> storedPassword;
        // Save: the new "settings" and password (empty: the device's default).
        std::function<void(const QVariantMap &settings, const QString &password)> updateSettings;
        // A firewall setting was chosen: its rules must go to the device again.
        std::function<void()> clearFirewallIsSet;
    };

    static const QString passwordPlaceholder;

    explicit connectionDetailVC(Opener opener, QWidget *parent = nullptr);

    // Fills the fields from the working settings.
    void setText();
    void save();
    void cancel();
    void useDefaultSettings();
    void reset();
    void configureFirewall();
    // The firewall screen's choice, kept in the working settings until Save.
    void setFirewallSetting(int setting);

    QVariantMap connectionSettings() const { return m_connectionSettings; }
    BarButtonItem *saveButton() const { return m_saveButton; }
    TextField *addressField(int part) const { return m_address.at(size_t(part)); }
    TextField *portField() const { return m_port; }
    TextField *passwordField() const { return m_password; }
    QLabel *idLabel() const { return m_idLabel; }
    QPushButton *firewallButton() const { return m_firewallButton; }

    void loadView() override;
    void viewDidLoad() override;

private:
    void setupNumberField(TextField *field, int maximum, const QString &objectName, const QString &spokenName);
    bool addressLocked() const;

    Opener m_opener;
    QVariantMap m_connectionSettings;
    QString m_defaultDialNumber;
    QString m_dialNumber;

    QLabel *m_idLabel = nullptr;
    std::array<TextField *, 4> m_address{};
    TextField *m_port = nullptr;
    TextField *m_password = nullptr;
    QPushButton *m_firewallButton = nullptr;
    QPushButton *m_resetButton = nullptr;
    QPushButton *m_defaultButton = nullptr;
    BarButtonItem *m_saveButton = nullptr;
};
