/*
 * Tests how the store removes attachment folders from disk. Each test builds a throwaway
 * Application Support tree through Folder, opens a Store on it, and links Message_qPort objects to
 * attachmentFolder objects with the helpers below. It then checks which objects are still valid
 * and which files remain. A shared folder is removed only with its last message, and a folder
 * named parts in any letter case takes its message folder with it. AttachmentDirectory::remove
 * refuses paths that climb out, go too deep or pass through a link, and stored paths follow the
 * data folder when it moves.
 */
#include "StoreTestKit.h"

#include "store/AttachmentDirectory.h"

#include <QFileInfo>
#include <QTest>

using namespace StoreTestKit;

namespace {

// A folder on disk with one file in it.
void makeDirectory(const QString &path)
{
    // QVERIFY works here only because the helper returns void. A failure returns from the helper
    // and marks the test failed, but the caller keeps running.
    QVERIFY(QDir().mkpath(path));
    QVERIFY(writeFile(path + QStringLiteral("/file.txt"), QByteArray("data")));
}

// Creates only store objects: a folder pointing at path and one attachment record. Nothing is made
// on disk, so path may name a folder that does not exist.
attachmentFolder makeFolderObject(Context &context, const QString &path, const QString &fileName = QStringLiteral("file.txt"))
{
    const attachmentFolder folder = context.insert<attachmentFolder>();
    folder.setFilePath(path);
    const attachment file = context.insert<attachment>();
    file.setName(fileName);
    file.setFolder(folder);
    return folder;
}

// Calling this twice with one folder makes that folder shared by two messages.
Message_qPort messageWithFolder(Context &context, const attachmentFolder &folder)
{
    const Message_qPort message = context.insert<Message_qPort>();
    message.setTheAttachmentFolder(folder);
    return message;
}

} // namespace

class AttachmentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sharedFolderGoesWithItsLastMessage()
    {
        Folder root;
        auto store = root.open();
        Context &context = store->context();
        const QString path = root.support() + QStringLiteral("/3F2A-77");
        makeDirectory(path);
        const attachmentFolder folder = makeFolderObject(context, path);
        const attachment file = folder.attachments().first();
        const Message_qPort first = messageWithFolder(context, folder);
        const Message_qPort second = messageWithFolder(context, folder);
        QCOMPARE(folder.messages(), (QList<Message_qPort>{first, second}));

        // The first message only lets go of the shared folder. Its link is cleared, but the folder
        // object and its file stay, because the second message still uses them.
        QVERIFY(first.deleteAttachmentFiles());
        QVERIFY(first.theAttachmentFolder().isNull());
        QVERIFY(folder.isValid());
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/file.txt")));

        // The last message removes the folder object, its attachment record and the directory, but
        // nothing above it: the store file survives.
        QVERIFY(second.deleteAttachmentFiles());
        QVERIFY(!folder.isValid());
        QVERIFY(!file.isValid());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo::exists(root.storePath()));

        // A message without a folder, and a folder already gone from disk.
        QVERIFY(first.deleteAttachmentFiles());
        // The path of this folder was never created, yet deleting it still succeeds and removes
        // the folder object.
        const attachmentFolder vanished = makeFolderObject(context, root.support() + QStringLiteral("/gone"));
        QVERIFY(messageWithFolder(context, vanished).deleteAttachmentFiles());
        QVERIFY(!vanished.isValid());
    }

    void partsFolderTakesItsMessageFolder_data()
    {
        QTest::addColumn<QString>("parts");
        // The parts name is matched in any letter case.
        QTest::newRow("lower") << QStringLiteral("parts");
        QTest::newRow("upper") << QStringLiteral("PARTS");
        QTest::newRow("mixed") << QStringLiteral("PaRts");
    }

    void partsFolderTakesItsMessageFolder()
    {
        QFETCH(QString, parts);
        Folder root;
        auto store = root.open();
        Context &context = store->context();
        const QString messageFolder = root.support() + QStringLiteral("/MSG-1");
        // The parts folder sits in MSG-1 beside page.html, and MSG-2 is a sibling that must
        // survive.
        makeDirectory(messageFolder + QLatin1Char('/') + parts);
        QVERIFY(writeFile(messageFolder + QStringLiteral("/page.html"), QByteArray("<html/>")));
        makeDirectory(root.support() + QStringLiteral("/MSG-2"));

        const Message_qPort message = messageWithFolder(context, makeFolderObject(context, messageFolder + QLatin1Char('/') + parts));
        QVERIFY(message.deleteAttachmentFiles());
        // Deleting a path that ends in parts removes the whole MSG-1 folder, page.html included.
        QVERIFY(!QFileInfo::exists(messageFolder));
        QVERIFY(QFileInfo::exists(root.support() + QStringLiteral("/MSG-2/file.txt")));
        QVERIFY(QFileInfo::exists(root.storePath()));
    }

    void hostileMessageIdsRemoveNothingOutside_data()
    {
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<bool>("ownFolderRemoved");
        // Only the plain one-level name is removed. '..', '.', nested paths, an escape and an
        // empty id all leave every folder in place.
        QTest::newRow("parts") << QStringLiteral("parts") << true;
        QTest::newRow("parent") << QStringLiteral("..") << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("nested") << QStringLiteral("a/b") << false;
        QTest::newRow("nested parts") << QStringLiteral("a/b/parts") << false;
        QTest::newRow("escape") << QStringLiteral("../outside") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void hostileMessageIdsRemoveNothingOutside()
    {
        QFETCH(QString, messageId);
        QFETCH(bool, ownFolderRemoved);
        Folder root;
        auto store = root.open();
        Context &context = store->context();
        // Things that must survive: Application Support's own files, a
        // folder beside it, and other message folders.
        const QString outside = root.root.path() + QStringLiteral("/Library/outside");
        makeDirectory(outside);
        makeDirectory(root.support() + QStringLiteral("/a/b"));
        makeDirectory(root.support() + QStringLiteral("/a/b/parts"));
        makeDirectory(root.support() + QStringLiteral("/other"));
        const QString path = root.support() + QLatin1Char('/') + messageId;
        // Apart from 'parts', the ids lead to folders that already exist (Application Support, its
        // parent, a/b) or to nothing, so any removal would show up in the checks below.
        if (messageId == QLatin1String("parts"))
            makeDirectory(path);

        const Message_qPort message = messageWithFolder(context, makeFolderObject(context, path));
        // The result is not checked; only what is left on disk matters here.
        message.deleteAttachmentFiles();

        if (ownFolderRemoved)
            QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo::exists(root.support()));
        QVERIFY(QFileInfo::exists(root.storePath()));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/file.txt")));
        QVERIFY(QFileInfo::exists(root.support() + QStringLiteral("/a/b/file.txt")));
        QVERIFY(QFileInfo::exists(root.support() + QStringLiteral("/a/b/parts/file.txt")));
        QVERIFY(QFileInfo::exists(root.support() + QStringLiteral("/other/file.txt")));
        // The store still works after the attempt.
        QVERIFY(context.save());
    }

    void guardRefusesPathsAtRemoval_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("empty") << QString();
        // x/../.. climbs above Application Support once its steps are resolved.
        QTest::newRow("climbing") << QStringLiteral("x/../..");
        QTest::newRow("absolute elsewhere") << QStringLiteral("/tmp");
        // Two levels down (a/b) is refused, and so is a parts folder two levels down.
        QTest::newRow("too deep") << QStringLiteral("a/b");
        QTest::newRow("parts too deep") << QStringLiteral("a/b/parts");
        // The link leads outside, so both the link and a parts folder reached through it are
        // refused.
        QTest::newRow("link") << QStringLiteral("link");
        QTest::newRow("parts in a link") << QStringLiteral("link/parts");
        // '-rf' exists as a real folder one level down, yet it is refused.
        QTest::newRow("unsafe name") << QStringLiteral("-rf");
    }

    void guardRefusesPathsAtRemoval()
    {
        QFETCH(QString, relative);
        Folder root;
        // No store is opened; remove is called directly with the support path and a relative name.
        const QString support = root.support();
        const QString outside = root.root.path() + QStringLiteral("/elsewhere");
        makeDirectory(outside);
        makeDirectory(outside + QStringLiteral("/parts"));
        makeDirectory(support + QStringLiteral("/a/b/parts"));
        makeDirectory(support + QStringLiteral("/-rf"));
        // Creates a link named 'link' in the support folder that points at the folder outside it.
        QVERIFY(QFile::link(outside, support + QStringLiteral("/link")));

        // Every case must fail, and every file planted outside or deep inside must still exist
        // afterwards.
        QVERIFY(!AttachmentDirectory::remove(support, relative));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/file.txt")));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/parts/file.txt")));
        QVERIFY(QFileInfo::exists(support + QStringLiteral("/a/b/parts/file.txt")));
        QVERIFY(QFileInfo::exists(support + QStringLiteral("/-rf/file.txt")));
    }

    void pathsAreKeptRelativeToApplicationSupport()
    {
        Folder first;
        {
            auto store = first.open();
            Context &context = store->context();
            const attachmentFolder folder = context.insert<attachmentFolder>();
            // A path inside Application Support is accepted and read back in full. Paths outside
            // it return false and leave the stored value unchanged.
            QVERIFY(folder.setFilePath(first.support() + QStringLiteral("/UUID-1/parts")));
            QCOMPARE(folder.filePath(), first.support() + QStringLiteral("/UUID-1/parts"));
            QVERIFY(!folder.setFilePath(first.root.path() + QStringLiteral("/Documents")));
            QVERIFY(!folder.setFilePath(QStringLiteral("/etc")));
            QCOMPARE(folder.filePath(), first.support() + QStringLiteral("/UUID-1/parts"));
            QVERIFY(context.save());
        }
        // The whole data folder moves (as a phone's container does on update).
        Folder second;
        // second's empty temporary folder is removed so that first's root can be renamed onto its
        // path.
        QVERIFY(QDir().rmdir(second.root.path()));
        QVERIFY(QDir().rename(first.root.path(), second.root.path()));
        auto store = second.open();
        // The folder is looked up by id 1 in the reopened store. Its path now resolves under
        // second's support folder, not first's.
        const attachmentFolder folder(&store->context(), 1);
        QCOMPARE(folder.filePath(), second.support() + QStringLiteral("/UUID-1/parts"));
        // Puts a directory back at first's old root, which the rename moved away.
        QVERIFY(QDir().mkpath(first.root.path()));
    }

    void attachedMessagesGoWithTheirFolders()
    {
        Folder root;
        auto store = root.open();
        Context &context = store->context();
        makeDirectory(root.support() + QStringLiteral("/OWN"));
        const Message_qPort message = messageWithFolder(context, makeFolderObject(context, root.support() + QStringLiteral("/OWN")));
        QList<Message_qPort> attached;
        for (int i = 0; i < 3; ++i) {
            const QString path = root.support() + QStringLiteral("/ATT-%1").arg(i);
            makeDirectory(path);
            const Message_qPort child = messageWithFolder(context, makeFolderObject(context, path));
            // Each of the three attached messages has its own folder on disk.
            QVERIFY(message.addRfcmessage(child));
            attached << child;
        }
        // One level only: what is attached to an attached message stays.
        const Message_qPort grandchild = context.insert<Message_qPort>();
        QVERIFY(attached.first().addRfcmessage(grandchild));
        QCOMPARE(message.rfcmessages(), attached);
        QVERIFY(context.save());

        // deleteRfcMessages removes the attached messages and their folders. It keeps the
        // message's own folder and the grandchild attached one level further down.
        QVERIFY(message.deleteRfcMessages());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!attached[i].isValid());
            QVERIFY(!QFileInfo::exists(root.support() + QStringLiteral("/ATT-%1").arg(i)));
        }
        QVERIFY(message.rfcmessages().isEmpty());
        QVERIFY(grandchild.isValid());
        QVERIFY(!message.theAttachmentFolder().isNull());
        QVERIFY(QFileInfo::exists(root.support() + QStringLiteral("/OWN/file.txt")));
        QVERIFY(context.save());
    }
};

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(AttachmentsTest)
#include "tst_attachments.moc"
