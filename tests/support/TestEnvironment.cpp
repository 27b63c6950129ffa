/*
 * Gives each test the program's environment over two temporary folders: one for data, and a
 * resource overlay listed ahead of the shipped resource directory. The URL opener, keychain
 * factory and location source the test holds are handed over as they are when environment() is
 * called.
 */
#include "TestEnvironment.h"

#include "FakeUrlOpener.h"

#include <QFile>

TestEnvironment::TestEnvironment()
    : urlOpener(std::make_shared<FakeUrlOpener>())
{
}

AppDelegate_Shared::Environment TestEnvironment::environment() const
{
    AppDelegate_Shared::Environment environment;
    environment.location = DataLocation(m_data.path());
    environment.resourceDirectories = {m_resources.path(), Bundle::defaultResourceDirectory()};
    environment.urlOpener = urlOpener;
    environment.timing = Timing{0.01};
    // Tests never touch the desktop's keychain.
    environment.useSystemKeychain = false;
    environment.keychain = keychain;
    // Each call to the factory makes a new SharedLocationProvider over the same
    // FakeLocationProvider the test scripts.
    environment.locationProvider = [location = location] { return std::make_unique<SharedLocationProvider>(location); };
    return environment;
}

QString TestEnvironment::applicationSupport() const
{
    return DataLocation(m_data.path()).applicationSupport();
}

bool TestEnvironment::putResource(const QString &fileName, const QByteArray &bytes) const
{
    QFile file(m_resources.filePath(fileName));
    // Opening the file for writing truncates it. The result is true only when every byte was
    // written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
