/*
 * Builds a launched app for the folder screens' tests. The constructor stores an earlier account
 * and then launches in the chosen idiom. add() writes a message, with its sender and recipient
 * rows, into the store's context, and save() commits them, so each test adds, saves and only then
 * opens a screen. openFolderList() and openFolder() reach the screens by tapping rows as a user
 * does. Both return null when a step fails, so tests can QVERIFY the result. StoredMail holds the
 * defaults that every added message starts from.
 */
#pragma once

// The program started with an account ("Ann Lee") and its six folders, and
// messages put into folders through the store, for the folder screens' tests.

#include "app/homeViewController.h"
#include "screens/mail/mailBoxVC.h"
#include "screens/mail/mailFolderVC.h"
#include "store/MailModel.h"
#include "store/MailStore.h"
#include "support/LaunchedApp.h"
#include "ui/NavigationController.h"

#include <QTimeZone>

// Field values for one stored message. Tests override single fields with designated initialisers,
// which must follow this declaration order.
struct StoredMail
{
    int status = 1;
    QString subject = QStringLiteral("Noon report");
    QString body = QStringLiteral("Wind NE 4, sea slight.");
    QString senderName = QStringLiteral("Bob Stone");
    QString senderAddress = QStringLiteral("bob@example.net");
    // Each "name <address>" pair's name may be empty.
    QList<QPair<QString, QString>> recipients;
    // A fixed UTC time, so rows expecting "Mar 1, 2026" depend on neither the machine's time zone
    // nor the current day.
    QDateTime sent = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
};
// Lets QTest data columns of type StoredMail carry it through QVariant.
Q_DECLARE_METATYPE(StoredMail)

class FolderFixture : public LaunchedApp
{
public:
    // A table of both idioms, for screenshots.
    static void idiomRows()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    // earlierAccount() runs before launch(), so the account already exists when the app starts.
    // The default idiom is Phone.
    explicit FolderFixture(Idiom idiom = Idiom::Phone)
    {
        earlierAccount(QStringLiteral("Ann Lee"), QStringLiteral("annl"), QStringLiteral("secret"));
        launch(idiom);
    }

    Context &context() const { return delegate->managedObjectContext(); }
    MailStore &store() const { return delegate->mailStore(); }
    // Looks the folder up through the store on each call, so a folder that was deleted and made
    // again is found anew.
    Mailbox folder(int index) const { return store().fetchMailboxAtIndex(index); }

    // Uses the default StoredMail when none is given, and looks the folder up at call time.
    Message_qPort add(int folderIndex, const StoredMail &mail = StoredMail()) const
    {
        return add(folder(folderIndex), mail);
    }

    Message_qPort add(const Mailbox &box, const StoredMail &mail) const
    {
        // Both date columns take the sent time, so the date a row shows comes from mail.sent. A
        // null subject, passed as QString(), is how the no-subject rows are stored.
        const Message_qPort message = context().insert<Message_qPort>(
            {{"mailbox_id", box.id()},
             {"status", mail.status},
             {"subject_line", nullableText(mail.subject)},
             {"message_body", nullableText(mail.body)},
             {"date_sent", dateValue(mail.sent)},
             {"date_received", dateValue(mail.sent)}});
        // A null sender address stores no sender row at all; an empty but non-null address still
        // stores one.
        if (!mail.senderAddress.isNull())
            context().insert<fromAddress>(
                {{"message_id", message.id()}, {"name", mail.senderName}, {"email_address", mail.senderAddress}});
        // Stores one addressee row per recipient pair, in list order; an empty list stores none.
        for (const auto &[name, address] : mail.recipients)
            context().insert<addressee>({{"message_id", message.id()}, {"name", name}, {"email_address", address}});
        return message;
    }

    // Commits through the store and returns false on failure; tests check it before opening any
    // screen.
    bool save() const { return store().mocSave(); }

    // Inserts a folder at the given index, linked to the store's account; it stays unsaved until
    // save().
    Mailbox addUserFolder(const QString &name, int index) const
    {
        const Mailbox box = context().insert<Mailbox>();
        box.setName(name);
        box.setIndex(index);
        box.setMail(store().mailAccount());
        return box;
    }

    NavigationController *navigation() const { return delegate->navigationController(); }

    // The home menu's "Mail" row, as a person taps it.
    mailBoxVC *openFolderList() const
    {
        // Returns null instead of failing when the home controller is not of that type, leaving
        // the QVERIFY to the caller.
        auto *home = qobject_cast<homeViewController *>(delegate->homeViewController());
        if (!home)
            return nullptr;
        // The home screen either has a table, where the Mail row is row 0 of section 0, or has no
        // table, in which case the Mail button's handler is called directly.
        if (home->myTableView()) {
            if (!probe().tapRow(home->myTableView(), {0, 0}))
                return nullptr;
        } else {
            home->buttonWasPressed(homeViewController::Mail);
        }
        // Null if the tap did not put a folder list on top.
        return qobject_cast<mailBoxVC *>(navigation()->topViewController());
    }

    // The folder of that index, opened from the folder list.
    mailFolderVC *openFolder(int index) const
    {
        mailBoxVC *list = openFolderList();
        if (!list)
            return nullptr;
        // Matches each folder by its index field rather than by row position. The first row whose
        // tap succeeds wins, and no match gives null.
        const QList<Mailbox> folders = list->mailboxes();
        for (int row = 0; row < folders.size(); ++row) {
            if (folders[row].index() == index && probe().tapRow(list->tableView(), {0, row}))
                return qobject_cast<mailFolderVC *>(navigation()->topViewController());
        }
        return nullptr;
    }
};
