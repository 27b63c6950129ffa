#pragma once

#include "screens/mail/MessageViewServices.h"
#include "screens/mail/PrintService.h"
#include "screens/mail/theMessageVC.h"
#include "mail/InboundImporter.h"
#include "store/MailModel.h"
#include "support/TestFiles.h"
#include "support/LaunchedApp.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The application started with an account, mail imported into its Inbox the
// way a session delivers it, and message views opened over its home screen.
// Prints go into one PDF file in the data folder. The test keeps the MIME
// library initialised (MimeLibrary) for its whole run.
class MessageViewFixture
{
public:
    LaunchedApp app;
    std::shared_ptr<PdfPrintService> printer;

    explicit MessageViewFixture(Idiom idiom = Idiom::Phone)
    {
        app.earlierAccount(QStringLiteral("Jane Sailor"), QStringLiteral("jane"), QStringLiteral("pw"));
        app.launch(idiom);
        printer = std::make_shared<PdfPrintService>(pdfFile());
        isTablet = idiom == Idiom::Tablet;
    }

    AppDelegate_iPhone &delegate() { return *app.delegate; }
    Context &context() { return delegate().managedObjectContext(); }
    QString pdfFile() const { return app.env.dataRoot() + QStringLiteral("/printed.pdf"); }
    QString documents() { return delegate().dataLocation().documents(); }
    FakeUrlOpener &urlOpener() { return *app.env.urlOpener; }

    MessageViewServices services()
    {
        AppDelegate_iPhone &d = delegate();
        return {d.mailStore(),
                d.bundle(),
                d.timing(),
                [&d] { return d.applicationSupportDirectory(); },
                [&d] { return d.dataLocation().documents(); },
                d.urlOpener(),
                printer,
                chooseFolder,
                isTablet};
    }

    static QByteArray fixture(const QString &name)
    {
        QFile file(QStringLiteral(QUILLON_TEST_DATA_DIR "/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Delivers a received file (given the relay's id when it has none) and
    // waits for its message in the Inbox.
    Message_qPort receive(const QByteArray &mail, const QByteArray &relayId)
    {
        const QString inbound = delegate().applicationSupportDirectory() + QStringLiteral("/inbound");
        QDir().mkpath(inbound);
        QFile file(inbound + QStringLiteral("/") + QString::fromLatin1(relayId) + QStringLiteral(".eml"));
        const QByteArray bytes = mail.startsWith("X-HBK-ID") ? mail : "X-HBK-ID: " + relayId + "\r\n" + mail;
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        file.close();
        const qsizetype before = inbox().size();
        delegate().processEMLFiles();
        if (!QTest::qWaitFor([&] { return inbox().size() == before + 1 && delegate().inboundImporter().isIdle(); }, 30000))
            return {};
        return inbox().last();
    }

    QList<Message_qPort> inbox() { return delegate().fetchMailboxAtIndex(Mailbox::Inbox).messages(); }

    theMessageVC *open(const Message_qPort &message, MessageFolderCommands folder = {})
    {
        auto *view = new theMessageVC(services(), message, std::move(folder));
        return delegate().navigationController()->pushViewController(view, false) ? view : nullptr;
    }

    ViewController *top() const { return app.delegate->navigationController()->topViewController(); }

    std::function<void(theMessageVC &)> chooseFolder;
    bool isTablet = false;
};
