#pragma once

#include "SecretStore.h"

#include <QString>

// The desktop's keychain (Secret Service, KWallet) through QtKeychain: one
// item named by service and key. Waits for each job in a local event loop that
// takes no user input, so callers get the answer before they go on.
class SystemKeychain : public SecretVault
{
public:
    SystemKeychain(QString service, QString key);

    Contents read() override;
    bool write(const QByteArray &data, QString *error) override;

private:
    QString m_service;
    QString m_key;
};
