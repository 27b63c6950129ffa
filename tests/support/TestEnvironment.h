#pragma once

#include "app/AppDelegate_Shared.h"
#include "fakes/FakeLocationProvider.h"

#include <QTemporaryDir>

#include <memory>

class FakeUrlOpener;

// A data folder of its own and a resource folder laid over the shipped one,
// so a test can replace "registration.plist" or "Net.Ini".
class TestEnvironment
{
public:
    TestEnvironment();

    AppDelegate_Shared::Environment environment() const;
    QString dataRoot() const { return m_data.path(); }
    QString applicationSupport() const;
    QString resourceOverlay() const { return m_resources.path(); }
    // Writes a resource into the overlay, replacing the shipped one.
    bool putResource(const QString &fileName, const QByteArray &bytes) const;

    std::shared_ptr<FakeUrlOpener> urlOpener;
    // Makes the keychain the secrets live in; unset: the owner-only file.
    std::function<std::unique_ptr<SecretVault>()> keychain;
    // The device's position source: scripted, never the machine's own.
    std::shared_ptr<FakeLocationProvider> location = std::make_shared<FakeLocationProvider>();

private:
    QTemporaryDir m_data;
    QTemporaryDir m_resources;
};
