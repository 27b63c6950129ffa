#include "platform/DataLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto everyoneReads = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                               | QFileDevice::ExeOther;

QFileDevice::Permissions permissionsOf(const QString &path)
{
    // The user's bits show up twice (owner and user); the owner's are the ones that count.
    return QFile::permissions(path) & everyoneReads;
}

} // namespace

class DataLocationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newFoldersAreTheOwnersOnly()
    {
        QTemporaryDir dir;
        const DataLocation location(dir.filePath(QStringLiteral("data")));
        QVERIFY(location.create());
        QCOMPARE(permissionsOf(location.root()), ownerOnly);
        QCOMPARE(permissionsOf(location.root() + QStringLiteral("/Library")), ownerOnly);
        QCOMPARE(permissionsOf(location.applicationSupport()), ownerOnly);
    }

    // QUILLON_DATA_DIR may name a folder that others are meant to enter.
    void existingRootKeepsItsPermissions()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), everyoneReads));
        const DataLocation location(dir.path());
        QVERIFY(location.create());
        QCOMPARE(permissionsOf(location.root()), everyoneReads);
        QCOMPARE(permissionsOf(location.applicationSupport()), ownerOnly);
    }

    // A second start must find the running copy whatever path names their
    // folder: through a symbolic link, before the folder is made, or with
    // "." and a trailing "/".
    void oneFolderHasOneIdentityWhateverPathNamesIt()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link"))));
        const DataLocation direct(dir.filePath(QStringLiteral("real/data")));
        const DataLocation linked(dir.filePath(QStringLiteral("link/data")));
        QCOMPARE(linked.identity(), direct.identity());
        QVERIFY(linked.create());
        QCOMPARE(linked.identity(), direct.identity());
        QCOMPARE(DataLocation(dir.filePath(QStringLiteral("link/./data/"))).identity(), direct.identity());
        QVERIFY(DataLocation(dir.filePath(QStringLiteral("real/other"))).identity() != direct.identity());
    }
};

QTEST_GUILESS_MAIN(DataLocationTest)
#include "tst_datalocation.moc"
