#pragma once

#include "SecretStore.h"

#include <QString>

// The desktop's keychain (Secret Service, KWallet) through QtKeychain: one
// item named by service and key. read() and write() wait for their job in a
// local event loop that takes no user input, so callers get the answer before
// they go on; writeLater() lets its job run and reports when it ends.
class SystemKeychain : public SecretVault
{
public:
    SystemKeychain(QString service, QString key);

    Contents read() override;
    bool write(const QByteArray &data, QString *error) override;
    void writeLater(const QByteArray &data, Written done) override;

private:
    QString m_service;
    QString m_key;
};
