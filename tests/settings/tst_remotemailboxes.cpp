/*
 * Drives the remote-mailbox screens of a launched app: the mailbox list reached from the account
 * screen, the add/update editor presented over it, and the fetch-options screen. Each test then
 * checks what lands in the defaults, in the SQLite store file and in the secret store. The helpers
 * open screens by tapping rows of the account table and find the editor as the first controller of
 * the navigation presented over the list. storedMailboxes reads the store file through its own
 * read-only connection, so each check sees what is on disk. A log capture is made before each test
 * and dropped after it, so tests can scan every logged line for a password.
 */
#include "common/UserDefaultKeys.h"
#include "formats/MimeLibrary.h"
#include "screens/settings/fetchAccountType.h"
#include "screens/settings/fetchedServersVC.h"
#include "screens/settings/remoteFetchControlVC.h"
#include "screens/settings/remoteServerVC.h"
#include "store/MailModel.h"
#include "support/DeleteQuestionRows.h"
#include "support/LaunchedApp.h"
#include "support/Screenshots.h"
#include "support/SettingsScreens.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Switch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// The remote mailboxes' rows as the store file holds them, read as another
// program would: "server|user|password column|port|type|ssl|enabled".
QStringList storedMailboxes(const QString &applicationSupport)
{
    // Rows are gathered inside a scope so the database handle and the query are destroyed before
    // removeDatabase runs; Qt warns, and the connection stays in use, if a copy of the handle
    // outlives that call.
    QStringList rows;
    {
        // A named connection keeps this reader apart from the default one, and the same name is
        // passed to removeDatabase below.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(applicationSupport + QStringLiteral("/qPort.sqlite"));
        // Opened read-only so the check cannot change the file; if it cannot be opened, the
        // returned list is empty.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // coalesce turns a NULL password into an empty field, so a mailbox whose password is
            // kept elsewhere reads with two adjacent bars, e.g.
            // "imap.example.org|joe.b||993|3|1|1"; ORDER BY id keeps rows in insertion order.
            QSqlQuery query(QStringLiteral("SELECT server_name, account_name, coalesce(password, ''), port, type, "
                                           "using_ssl, is_enabled FROM remote_server ORDER BY id"),
                            db);
            while (query.next()) {
                QStringList fields;
                // Seven values, one per selected column, each taken as text, so the boolean
                // columns read as 0 or 1.
                for (int i = 0; i < 7; ++i)
                    fields << query.value(i).toString();
                rows << fields.join(u'|');
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
    return rows;
}

// The ways a switch is flipped: by hand, by key, or by a screen reader, whose
// toggle flips it without a click.
enum class Flip { Tap, SpaceKey, AccessibleToggle };

// Flips the switch once in the chosen way; the accessible interface is fetched up front, but only
// the toggle case uses it.
void flip(Switch *control, Flip way)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(control);
    switch (way) {
    case Flip::Tap:
        QTest::mouseClick(control, Qt::LeftButton);
        break;
    case Flip::SpaceKey:
        QTest::keyClick(control, Qt::Key_Space);
        break;
    case Flip::AccessibleToggle:
        // The toggle reaches the switch without any mouse or key event, so this case checks that
        // storing follows the change of state itself.
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        break;
    }
}

} // namespace

// Registers Flip with the metatype system so it can be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(Flip)

class RemoteMailboxesTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;
    // Held by pointer so init can make a new capture before each test and cleanup can end it
    // after; the tests read the captured lines through the static LogCapture::lines.
    std::unique_ptr<LogCapture> m_log;

    // Opens the mailbox list by tapping section 1, row 0 of the account table; returns null when
    // the account screen or the tap fails, which callers catch with QVERIFY.
    static fetchedServersVC *openList(LaunchedApp &app)
    {
        accountConfigView *account = app.openAccountScreen();
        if (!account || !app.probe().tapRow(account->table(), {1, 0}))
            return nullptr;
        return presentedOver<fetchedServersVC>(account);
    }

    // Section 1, row 1 of the same table leads to the fetch options; the account screen is passed
    // in so a test can reopen them after closing.
    static remoteFetchControlVC *openFetchOptions(LaunchedApp &app, accountConfigView *account)
    {
        if (!account || !app.probe().tapRow(account->table(), {1, 1}))
            return nullptr;
        return presentedOver<remoteFetchControlVC>(account);
    }

    // The editor is presented inside a navigation controller and is its first controller; value(0)
    // gives null on an empty stack instead of an out-of-range access.
    static remoteServerVC *editorOver(fetchedServersVC *list)
    {
        auto *navigation = qobject_cast<NavigationController *>(list->presentedViewController());
        return navigation ? qobject_cast<remoteServerVC *>(navigation->viewControllers().value(0)) : nullptr;
    }

    static remoteServerVC *addMailbox(LaunchedApp &app, fetchedServersVC *list)
    {
        // A null list short-circuits before any press, so chaining addMailbox(app, openList(app))
        // yields null rather than pressing Add when the list did not open.
        return list && app.probe().pressButton("Add") ? editorOver(list) : nullptr;
    }

    // A choice in the type list, as each layout offers it.
    static bool chooseType(LaunchedApp &app, remoteServerVC *editor, int type)
    {
        // When the editor has its own type table, the kind number is the row in section 0.
        if (TableView *table = editor->typeTable())
            return app.probe().tapRow(table, {0, type});
        // Otherwise the kinds open from a button as a separate list pushed onto the editor's
        // navigation stack.
        auto *button = editor->findChild<QPushButton *>(QStringLiteral("accountTypeButton"));
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        // The choice counts only if the pushed list appeared, its row was tapped, and the tap
        // popped back so the editor is on top again.
        auto *list = qobject_cast<fetchAccountType *>(editor->navigationController()->topViewController());
        return list && app.probe().tapRow(app.probe().tableView(), {0, type})
               && editor->navigationController()->topViewController() == editor;
    }

    // Left as the preset filled it.
    static inline const QString keep = QStringLiteral("(keep)");

    // Fills the four text fields in order. A field disabled by the chosen kind, or given keep, is
    // left alone, and an empty string clears a field without typing; e.g. fill(editor, "jb", "pw",
    // keep, keep) leaves the preset server and port as they are.
    static void fill(remoteServerVC *editor, const QString &user, const QString &password, const QString &server,
                     const QString &port)
    {
        const auto put = [](TextField *field, const QString &text) {
            if (!field->isEnabled() || text == keep)
                return;
            // Erasing first makes the given text replace the preset instead of being appended to
            // it.
            LaunchedApp::erase(field);
            if (!text.isEmpty())
                LaunchedApp::type(field, text);
        };
        put(editor->nameField(), user);
        put(editor->passwordField(), password);
        put(editor->serverField(), server);
        put(editor->portField(), port);
    }

private Q_SLOTS:
    // Each test starts with a capture object of its own, and cleanup destroys it.
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    void presetsAndLocks_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    // Steps through kinds by number and checks the ports and locks each one sets: kind 0 gives 110
    // with SSL free, kind 2 gives 995 with SSL forced on and locked, kind 7 locks host, port and
    // SSL, and kind 1 gives 143.
    void presetsAndLocks()
    {
        QFETCH(Idiom, idiom);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch(idiom);
        fetchedServersVC *list = openList(app);
        QVERIFY(list);
        remoteServerVC *editor = addMailbox(app, list);
        QVERIFY(editor);
        QCOMPARE(editor->title(), QStringLiteral("Add Remote Server"));
        QCOMPARE(editor->accountType(), 0);
        QCOMPARE(editor->portField()->text(), QStringLiteral("110"));

        // A server the user typed stays through a change between plain kinds.
        LaunchedApp::type(editor->serverField(), "mail.example.org");
        QVERIFY(chooseType(app, editor, 3));
        QCOMPARE(editor->serverField()->text(), QStringLiteral("mail.example.org"));

        // Secure POP, then POP: SSL off and usable again.
        QVERIFY(chooseType(app, editor, 2));
        // Kind 2 forces SSL on and disables the switch so it cannot be turned off.
        QVERIFY(editor->sslSwitch()->isOn());
        QVERIFY(!editor->sslSwitch()->isEnabled());
        QCOMPARE(editor->portField()->text(), QStringLiteral("995"));
        // Going back to kind 0 must turn the forced SSL off, not only enable the switch again.
        QVERIFY(chooseType(app, editor, 0));
        QVERIFY(!editor->sslSwitch()->isOn());
        QVERIFY(editor->sslSwitch()->isEnabled());
        QCOMPARE(editor->portField()->text(), QStringLiteral("110"));

        // For POP the switch moves the port.
        QTest::mouseClick(editor->sslSwitch(), Qt::LeftButton);
        // The port follows the switch only while it holds a preset value; here 110 becomes 995 and
        // back to 110.
        QCOMPARE(editor->portField()->text(), QStringLiteral("995"));
        QVERIFY(editor->portField()->isEnabled());
        QTest::mouseClick(editor->sslSwitch(), Qt::LeftButton);
        QCOMPARE(editor->portField()->text(), QStringLiteral("110"));

        // No note while only kinds without a host of their own have been chosen.
        QVERIFY(editor->typeNote().isEmpty());

        // Yahoo! after Secure POP: its own port and host, all locked, and the
        // server typed is said to be replaced.
        QVERIFY(chooseType(app, editor, 2));
        // Choosing 7 straight after 2 checks that a provider preset overrides the SSL that 2
        // forced on: port 110, SSL off.
        QVERIFY(chooseType(app, editor, 7));
        QCOMPARE(editor->accountType(), 7);
        QCOMPARE(editor->typeNote(), QStringLiteral("The server you typed, mail.example.org, is replaced by the "
                                                    "server of Yahoo!: pop.mail.yahoo.com."));
        // The note doubles as the server field's accessible description, so a screen reader hears
        // why the field changed.
        QCOMPARE(editor->serverField()->accessibleDescription(), editor->typeNote());
        QVERIFY(editor->findChild<QLabel *>(QStringLiteral("typeNote"))->isVisible());
        QCOMPARE(editor->portField()->text(), QStringLiteral("110"));
        QVERIFY(!editor->serverField()->text().isEmpty());
        QVERIFY(!editor->sslSwitch()->isOn());
        QVERIFY(!editor->portField()->isEnabled());
        QVERIFY(!editor->serverField()->isEnabled());
        QVERIFY(!editor->sslSwitch()->isEnabled());

        // A plain kind empties the provider's host, which the user never typed.
        QVERIFY(chooseType(app, editor, 1));
        // The provider's host is cleared because the user never typed it, and the server typed
        // earlier does not come back.
        QVERIFY(editor->serverField()->text().isEmpty());
        QVERIFY(editor->typeNote().isEmpty());
        QVERIFY(!editor->findChild<QLabel *>(QStringLiteral("typeNote"))->isVisible());
        QCOMPARE(editor->portField()->text(), QStringLiteral("143"));
        QVERIFY(editor->serverField()->isEnabled());
    }

    // Save is offered only for a mailbox the fetch request can carry.
    void saveOnlyWhatThePollLineCanCarry_data()
    {
        // saveable says whether Save is enabled after filling, saysWhy whether the reason label
        // has text. An empty field disables Save without a reason; a quote, a backslash, a blank
        // in the server, or a port that is not a number from 1 to 65535 disables it with one.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("saveable");
        QTest::addColumn<bool>("saysWhy");
        // A blank and "!" in the password still allow Save, unlike a blank in the server.
        QTest::newRow("complete") << "jb" << "p w!" << "pop.example.com" << "110" << true << false;
        QTest::newRow("no user") << "" << "pw" << "pop.example.com" << "110" << false << false;
        QTest::newRow("no password") << "jb" << "" << "pop.example.com" << "110" << false << false;
        QTest::newRow("no server") << "jb" << "pw" << "" << "110" << false << false;
        QTest::newRow("no port") << "jb" << "pw" << "pop.example.com" << "" << false << false;
        QTest::newRow("quote in the password") << "jb" << "p\"w" << "pop.example.com" << "110" << false << true;
        QTest::newRow("backslash in the user") << "j\\b" << "pw" << "pop.example.com" << "110" << false << true;
        QTest::newRow("blank in the server") << "jb" << "pw" << "pop.example.com to x" << "110" << false << true;
        QTest::newRow("quote in the server") << "jb" << "pw" << "pop\"x" << "110" << false << true;
        QTest::newRow("port 0") << "jb" << "pw" << "pop.example.com" << "0" << false << true;
        QTest::newRow("port 65536") << "jb" << "pw" << "pop.example.com" << "65536" << false << true;
        QTest::newRow("port abc") << "jb" << "pw" << "pop.example.com" << "abc" << false << true;
        // 65535 is the highest port accepted; 65536 is refused with a reason.
        QTest::newRow("port 65535") << "jb" << "pw" << "pop.example.com" << "65535" << true << false;
    }

    void saveOnlyWhatThePollLineCanCarry()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(bool, saveable);
        QFETCH(bool, saysWhy);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch();
        fetchedServersVC *list = openList(app);
        remoteServerVC *editor = addMailbox(app, list);
        QVERIFY(editor);
        // Save starts disabled on an empty editor.
        QVERIFY(!editor->saveButton()->isEnabled());
        fill(editor, user, password, server, port);
        QCOMPARE(editor->saveButton()->isEnabled(), saveable);
        QCOMPARE(!editor->findChild<QLabel *>(QStringLiteral("reason"))->text().isEmpty(), saysWhy);
        // Save pressed anyway stores nothing unsendable.
        editor->save();
        // Exactly one row for a saveable mailbox, none otherwise.
        QCOMPARE(storedMailboxes(app.env.applicationSupport()).size(), saveable ? 1 : 0);
    }

    // A line break cannot be typed into a one-line field, but can be pasted.
    void aPastedLineBreakIsRefused()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch();
        remoteServerVC *editor = addMailbox(app, openList(app));
        QVERIFY(editor);
        fill(editor, "jb", "pw", "pop.example.com", "110");
        QVERIFY(editor->saveButton()->isEnabled());
        LaunchedApp::erase(editor->passwordField());
        // The clipboard holds a quote and a line break followed by more text; typing cannot enter
        // the break into a one-line field, so only a paste tests it.
        QApplication::clipboard()->setText(QStringLiteral("pw\"\npoll evil.example"));
        QTest::keyClick(editor->passwordField(), Qt::Key_V, Qt::ControlModifier);
        // Some text did land, so Save is disabled by what was pasted, not by an empty field.
        QVERIFY(!editor->passwordField()->text().isEmpty());
        QVERIFY(!editor->saveButton()->isEnabled());
    }

    // The password goes to the secret store, never into the store file or
    // the log, and is never shown again; a second Save updates the mailbox.
    void savingKeepsThePasswordSecretAndNeverDuplicates()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        fetchedServersVC *list = openList(app);
        QVERIFY(list);
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("remote-mailboxes-empty"), Idiom::Phone));
        remoteServerVC *editor = addMailbox(app, list);
        QVERIFY(editor);
        // Kind 3 presets port 993 with SSL on, which is why keep leaves the port and the stored
        // row reads "993|3|1".
        QVERIFY(chooseType(app, editor, 3));
        fill(editor, "joe.b", "s3cr3t!pw", "imap.example.org", keep);
        QVERIFY(editor->passwordField()->isSecureTextEntry());
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("remote-mailbox-editor"), Idiom::Phone));

        // Save while typing: the mailbox is stored and the editor stays.
        QVERIFY(editor->serverField()->hasFocus());
        QVERIFY(app.probe().pressButton("Save"));
        // After Save the same editor is still presented over the list.
        QCOMPARE(editorOver(list), editor);
        QCOMPARE(storedMailboxes(app.env.applicationSupport()),
                 QStringList{"imap.example.org|joe.b||993|3|1|1"});
        // A second Save updates the same mailbox.
        LaunchedApp::type(editor->nameField(), "2");
        QVERIFY(app.probe().pressButton("Save"));
        QCOMPARE(storedMailboxes(app.env.applicationSupport()),
                 QStringList{"imap.example.org|joe.b2||993|3|1|1"});
        // The save ends editing, so the name field no longer has focus.
        QVERIFY(!editor->nameField()->hasFocus());
        QVERIFY(app.probe().pressButton("Cancel"));
        QVERIFY(!list->presentedViewController());

        // Fetched once here; mailboxes.first() is reused below as the handle of the same mailbox
        // after later edits.
        const QList<remoteServer> mailboxes = delegate.mailStore().mailAccount().fetchServerAccounts();
        QCOMPARE(mailboxes.size(), 1);
        QCOMPARE(delegate.mailStore().remotePassword(mailboxes.first()), QStringLiteral("s3cr3t!pw"));
        // The password is kept under the key MailStore derives from the mailbox, while the store
        // row's password column stays empty.
        QVERIFY(delegate.secretStore().contains(MailStore::remotePasswordKey(mailboxes.first())));
        // Every captured line is scanned for part of the password, and a failing line is printed
        // with the failure.
        for (const QString &line : std::as_const(LogCapture::lines()))
            QVERIFY2(!line.contains(QLatin1String("s3cr3t")), qPrintable(line));
        // The list row shows the server as its text and the user name as its detail.
        QCOMPARE(app.probe().cellText(list->tableView(), {0, 0}), QStringLiteral("imap.example.org"));
        QCOMPARE(app.probe().cellDetailText(list->tableView(), {0, 0}), QStringLiteral("joe.b2"));
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("remote-mailboxes"), Idiom::Phone));

        // Opened again: the stored password is not in the field.
        QVERIFY(app.probe().tapRow(list->tableView(), {0, 0}));
        editor = editorOver(list);
        QVERIFY(editor);
        QCOMPARE(editor->accountType(), 3);
        QVERIFY(editor->passwordField()->isSecureTextEntry());
        // The reopened field need not be empty, only free of the stored password; Save is enabled
        // though no password was typed.
        QVERIFY(!editor->passwordField()->text().contains(QLatin1String("s3cr3t")));
        QVERIFY(editor->saveButton()->isEnabled());
        // Saved without touching the password: it stays.
        LaunchedApp::erase(editor->serverField());
        LaunchedApp::type(editor->serverField(), "mail.example.org");
        QVERIFY(app.probe().pressButton("Save"));
        QVERIFY(app.probe().pressButton("Cancel"));
        QCOMPARE(delegate.mailStore().remotePassword(mailboxes.first()), QStringLiteral("s3cr3t!pw"));
        // A newly typed one replaces it.
        QVERIFY(app.probe().tapRow(list->tableView(), {0, 0}));
        editor = editorOver(list);
        // Tapping into the password field empties it, and Save stays disabled until a new password
        // is typed.
        LaunchedApp::tapInto(editor->passwordField());
        QVERIFY(editor->passwordField()->text().isEmpty());
        QVERIFY(!editor->saveButton()->isEnabled());
        LaunchedApp::type(editor->passwordField(), "n3w");
        QVERIFY(app.probe().pressButton("Save"));
        QCOMPARE(delegate.mailStore().remotePassword(mailboxes.first()), QStringLiteral("n3w"));
        // The row shows the server changed earlier and still no password in the file.
        QCOMPARE(storedMailboxes(app.env.applicationSupport()),
                 QStringList{"mail.example.org|joe.b2||993|3|1|1"});
    }

    void theTabletEditorSaysUpdate()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch(Idiom::Tablet);
        fetchedServersVC *list = openList(app);
        remoteServerVC *editor = addMailbox(app, list);
        QVERIFY(editor);
        // On the tablet the editor has this object name; kind 5 locks the server, so fill keeps
        // the preset server and port.
        QCOMPARE(editor->objectName(), QStringLiteral("remoteServeriPadVC"));
        QVERIFY(chooseType(app, editor, 5));
        fill(editor, "jb", "pw", keep, keep);
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("remote-mailbox-editor"), Idiom::Tablet));
        // Here Save closes the editor at once, unlike the phone layout, where the editor stays
        // after Save.
        QVERIFY(app.probe().pressButton("Save"));
        QVERIFY(!list->presentedViewController());
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("remote-mailboxes"), Idiom::Tablet));
        QVERIFY(app.probe().tapRow(list->tableView(), {0, 0}));
        editor = editorOver(list);
        // A stored mailbox opens under the update title, with the preset server still locked.
        QCOMPARE(editor->title(), QStringLiteral("Update Remote Server"));
        QVERIFY(!editor->serverField()->isEnabled());
    }

    void deletingRemovesTheMailboxAndItsPassword()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        fetchedServersVC *list = openList(app);
        // An empty list says what it is for and how to fill it.
        const auto footer = [list] {
            // The footer counts as shown only when the label exists and is visible; otherwise the
            // lambda gives an empty string.
            auto *label = list->tableView()->findChild<QLabel *>(QStringLiteral("tableSectionFooter"));
            return label && label->isVisible() ? label->text() : QString();
        };
        QVERIFY(footer().contains(QStringLiteral("Press Add")));
        // Adding b before a shows the list is ordered by server, not by the order added:
        // a.example.com ends up on top.
        for (const QString &server : {QStringLiteral("b.example.com"), QStringLiteral("a.example.com")}) {
            remoteServerVC *editor = addMailbox(app, list);
            // Each mailbox gets its own password, so the secret store holds two separate entries.
            fill(editor, "jb", "pw-" + server, server, "110");
            QVERIFY(app.probe().pressButton("Save"));
            QVERIFY(app.probe().pressButton("Cancel"));
        }
        QCOMPARE(app.probe().cellText(list->tableView(), {0, 0}), QStringLiteral("a.example.com"));
        QVERIFY(footer().isEmpty());
        // first() is taken as the mailbox of the top row, the one about to be deleted.
        const remoteServer doomed = list->remoteServers().first();
        const QString key = MailStore::remotePasswordKey(doomed);
        QVERIFY(delegate.secretStore().contains(key));

        // Editing mode, without animation, shows each row's delete button.
        list->setEditing(true, false);
        auto *remove = app.probe().cell(list->tableView(), {0, 0})->findChild<QPushButton *>("tableCellDeleteButton");
        QVERIFY(remove && remove->isVisible());
        QTest::mouseClick(remove, Qt::LeftButton);
        // The row's button only asks; the alert's Delete button is what removes the mailbox.
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Delete")));
        QCOMPARE(list->tableView()->numberOfRows(0), 1);
        // Only b remains in the file, and the deleted mailbox's password key is gone from the
        // secret store.
        QCOMPARE(storedMailboxes(app.env.applicationSupport()), QStringList{"b.example.com|jb||110|0|0|1"});
        QVERIFY(!delegate.secretStore().contains(key));
    }

    // The Delete key on a mailbox row asks first, on both layouts: Cancel (and
    // Return) keep the mailbox and its password, only Delete removes them.
    void deleteKeyAsksFirst_data() { addDeleteQuestionRows(); }

    // Rows from addDeleteQuestionRows give the layout, the answer and whether it deletes.
    void deleteKeyAsksFirst()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, answer);
        QFETCH(bool, deletes);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        // The mailbox and its password are made in an earlier run, so the list opens on a stored
        // mailbox.
        app.earlierRun([](AppDelegate_iPhone &earlier) {
            const auto mailbox = earlier.managedObjectContext().insert<remoteServer>();
            QVERIFY(mailbox.setServerName("pop.example.com") && mailbox.setAccountName("jb") && mailbox.setPort(110)
                    && mailbox.setType(0) && mailbox.setUsingSSL(false) && mailbox.setIsEnabled(true)
                    && mailbox.setMail(earlier.mailStore().mailAccount()));
            QVERIFY(earlier.managedObjectContext().save());
            QVERIFY(earlier.mailStore().setRemotePassword(mailbox, "pw"));
        });
        AppDelegate_iPhone &delegate = app.launch(idiom);
        fetchedServersVC *list = openList(app);
        QVERIFY(list);
        const QString key = MailStore::remotePasswordKey(list->remoteServers().value(0));
        QVERIFY(delegate.secretStore().contains(key));

        TableViewCell *row = app.probe().cell(list->tableView(), {0, 0});
        // Tab focus puts the row where a keyboard user would reach it, so the Delete key goes to
        // that row.
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Delete);
        AlertView *question = app.probe().alert();
        QVERIFY(question);
        QCOMPARE(question->title(), QStringLiteral("Delete Remote Server?"));
        QCOMPARE(question->message(), QStringLiteral("The mailbox jb on pop.example.com and its password will be "
                                                     "deleted. This cannot be undone."));
        // While the question is open, nothing is deleted yet.
        QCOMPARE(list->remoteServers().size(), 1);
        // Only one screenshot of the question is kept, from the phone row answered with Delete.
        if (idiom == Idiom::Phone && answer == QLatin1String("Delete"))
            QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("remote-mailbox-delete-question"), idiom));
        QVERIFY(app.probe().answerAlert(answer));

        // Any answer that keeps leaves the row, the store line and the password; Delete removes
        // all three.
        QCOMPARE(list->tableView()->numberOfRows(0), deletes ? 0 : 1);
        QCOMPARE(storedMailboxes(app.env.applicationSupport()),
                 deletes ? QStringList() : QStringList{"pop.example.com|jb||110|0|0|1"});
        QCOMPARE(delegate.secretStore().contains(key), !deletes);
    }

    // The editor opens with the keyboard in User Name; one press of Cancel,
    // by pointer or by a screen reader, or Escape in a field, leaves it with
    // nothing stored, on both layouts.
    void onePressLeavesTheEditor_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("way");
        // Eight rows: each layout crossed with four ways of leaving.
        for (const auto &[layout, idiom] : {std::pair{"phone", Idiom::Phone}, std::pair{"tablet", Idiom::Tablet}}) {
            for (const char *way : {"pointer", "accessible press", "Escape in user name", "Escape in port"})
                QTest::addRow("%s, %s", layout, way) << idiom << QString::fromLatin1(way);
        }
    }

    void onePressLeavesTheEditor()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, way);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch(idiom);
        fetchedServersVC *list = openList(app);
        remoteServerVC *editor = addMailbox(app, list);
        QVERIFY(editor);
        // The editor opens with focus in the user name field.
        QVERIFY(editor->nameField()->hasFocus());
        // The fields are filled so Save would be allowed, which shows that leaving still stores
        // nothing.
        fill(editor, "jb", "pw", "pop.example.com", keep);
        QWidget *cancel = editor->leftBarButtonItem()->widget();
        if (way == QLatin1String("pointer")) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else if (way == QLatin1String("accessible press")) {
            // Focus is put in a field first, so the accessible press also has to leave from an
            // editing state.
            LaunchedApp::tapInto(editor->nameField());
            QAccessible::queryAccessibleInterface(cancel)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
        } else {
            // A way ending in "port" uses the port field; the other Escape row uses the user name
            // field.
            TextField *field = way.endsWith(QLatin1String("port")) ? editor->portField() : editor->nameField();
            LaunchedApp::tapInto(field);
            QTest::keyClick(field, Qt::Key_Escape);
        }
        // The editor may close after the event loop runs, so the check waits up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!list->presentedViewController(), 30000);
        QVERIFY(storedMailboxes(app.env.applicationSupport()).isEmpty());
    }

    // On the tablet the kinds are one Tab stop, the chosen one, between the
    // fields and Save; a Return on it changes nothing typed, and another kind
    // is reached by Up and Down.
    void tabletKindsAreOneStopOnTheWayToSave()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch(Idiom::Tablet);
        remoteServerVC *editor = addMailbox(app, openList(app));
        QVERIFY(editor);
        fill(editor, "jb", "pw", "pop.example.net", "1110");
        // Names a focus stop: a kind cell by its title, a labelled button by its text, else the
        // object name, or "(none)" when nothing has focus.
        const auto stopName = [](QWidget *widget) {
            if (auto *cell = qobject_cast<TableViewCell *>(widget))
                return QStringLiteral("kind ") + cell->title();
            if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
                return button->text();
            return widget ? widget->objectName() : QStringLiteral("(none)");
        };
        LaunchedApp::tapInto(editor->nameField());
        QStringList stops{stopName(QApplication::focusWidget())};
        // Tabs forward at most 12 times and stops on Save, so a focus cycle that never reaches
        // Save ends the loop instead of hanging.
        for (int i = 0; i < 12 && !stops.contains(QStringLiteral("Save")); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << stopName(QApplication::focusWidget());
        }
        // The first six stops are the fields and switches in order, named by their object names.
        QCOMPARE(stops.mid(0, 6), (QStringList{"name", "password", "server", "port", "sslSwitch", "isEnabled"}));
        // Only the chosen kind is a stop, and it comes after the enabled switch, with Save last.
        QCOMPARE(stops.filter(QStringLiteral("kind ")), QStringList{"kind POP"});
        QVERIFY2(stops.indexOf(QStringLiteral("kind POP")) > stops.indexOf(QStringLiteral("isEnabled"))
                     && stops.last() == QLatin1String("Save"),
                 qPrintable(stops.join(u',')));

        // Back to the kind; Return on it keeps what was typed.
        for (int i = 0; i < 3 && stopName(QApplication::focusWidget()) != QLatin1String("kind POP"); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Up to three Backtabs lead back from Save to the kind stop.
        QCOMPARE(stopName(QApplication::focusWidget()), QStringLiteral("kind POP"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Return on the already chosen kind leaves the typed port 1110 and server as they were.
        QCOMPARE(editor->portField()->text(), QStringLiteral("1110"));
        QCOMPARE(editor->serverField()->text(), QStringLiteral("pop.example.net"));

        // Down to AOL and Return: its server replaces the typed one, in words.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Four Downs move focus from kind 0 to kind 4's cell without choosing it; the kind changes
        // only on Return.
        QCOMPARE(stopName(QApplication::focusWidget()), QStringLiteral("kind AOL"));
        QCOMPARE(editor->accountType(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(editor->accountType(), 4);
        // Kind 4 locks the server field, and the note names the typed server it replaced.
        QVERIFY(!editor->serverField()->isEnabled());
        QCOMPARE(editor->typeNote(), QStringLiteral("The server you typed, pop.example.net, is replaced by the "
                                                    "server of AOL: imap.aol.com."));
    }

    // An older version kept the password in the store file: it moves to the
    // secret store at start-up and the column is emptied.
    void anOlderStoresPasswordsMoveToTheSecretStore()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        // The earlier run writes the password into the store row itself, as the file check after
        // it shows.
        app.earlierRun([](AppDelegate_iPhone &earlier) {
            Context &context = earlier.managedObjectContext();
            const auto mailbox = context.insert<remoteServer>();
            QVERIFY(mailbox.setServerName("pop.example.com") && mailbox.setAccountName("jb")
                    && mailbox.setPassword("old-pw") && mailbox.setPort(110) && mailbox.setType(0)
                    && mailbox.setUsingSSL(false) && mailbox.setIsEnabled(true)
                    && mailbox.setMail(earlier.mailStore().mailAccount()));
            QVERIFY(context.save());
        });
        QCOMPARE(storedMailboxes(app.env.applicationSupport()), QStringList{"pop.example.com|jb|old-pw|110|0|0|1"});
        // Launching does the move: the column is then empty, and the secret store returns the old
        // password.
        AppDelegate_iPhone &delegate = app.launch();
        QCOMPARE(storedMailboxes(app.env.applicationSupport()), QStringList{"pop.example.com|jb||110|0|0|1"});
        const remoteServer mailbox = delegate.mailStore().mailAccount().fetchServerAccounts().first();
        QCOMPARE(delegate.mailStore().remotePassword(mailbox), QStringLiteral("old-pw"));
        // No captured log line carries the moved password.
        for (const QString &line : std::as_const(LogCapture::lines()))
            QVERIFY2(!line.contains(QLatin1String("old-pw")), qPrintable(line));
    }

    // However a switch is flipped, the setting follows what it shows.
    void switchesStoreHoweverFlipped_data()
    {
        QTest::addColumn<Flip>("way");
        QTest::newRow("tap") << Flip::Tap;
        QTest::newRow("Space key") << Flip::SpaceKey;
        QTest::newRow("screen reader's toggle") << Flip::AccessibleToggle;
    }

    void switchesStoreHoweverFlipped()
    {
        QFETCH(Flip, way);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *account = app.openAccountScreen();
        remoteFetchControlVC *options = openFetchOptions(app, account);
        QVERIFY(options);
        // Fetching starts off, so one flip must turn it on.
        QVERIFY(!delegate.defaults().boolean(UserDefaultKeys::remoteFetchEnabled));
        flip(options->remoteFetchEnabled(), way);
        QVERIFY(delegate.defaults().boolean(UserDefaultKeys::remoteFetchEnabled));
        QVERIFY(options->remoteFetchEnabled()->isOn());
        // Done closes the options; the wait lets the close finish before the account table is
        // tapped again.
        QVERIFY(app.probe().pressButton(QStringLiteral("Done")));
        QTRY_VERIFY_WITH_TIMEOUT(!account->presentedViewController(), 30000);

        // The mailbox list is reopened to flip the editor's SSL switch the same way, which also
        // moves the port from 110 to 995.
        QVERIFY(app.probe().tapRow(account->table(), {1, 0}));
        remoteServerVC *editor = addMailbox(app, presentedOver<fetchedServersVC>(account));
        QVERIFY(editor);
        QCOMPARE(editor->portField()->text(), QStringLiteral("110"));
        flip(editor->sslSwitch(), way);
        QCOMPARE(editor->portField()->text(), QStringLiteral("995"));
        QVERIFY(editor->sslSwitch()->isOn());
    }

    void fetchOptionsAreStoredAtOnce()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *account = app.openAccountScreen();
        remoteFetchControlVC *options = openFetchOptions(app, account);
        QVERIFY(options);
        UserDefaults &defaults = delegate.defaults();
        QVERIFY(!options->remoteFetchEnabled()->isOn());
        // Each switch writes its key as soon as it is clicked, with no Done needed.
        QTest::mouseClick(options->remoteFetchEnabled(), Qt::LeftButton);
        QVERIFY(defaults.boolean(UserDefaultKeys::remoteFetchEnabled));
        QTest::mouseClick(options->debugInfo(), Qt::LeftButton);
        QVERIFY(defaults.boolean(UserDefaultKeys::remoteFetchDebugMode));
        QVERIFY(!defaults.boolean(UserDefaultKeys::remoteFetchAsyncMode));
        QTest::mouseClick(options->asyncMode(), Qt::LeftButton);
        QVERIFY(defaults.boolean(UserDefaultKeys::remoteFetchAsyncMode));

        TextField *number = options->numberToFetch();
        // The field keeps exactly what was typed while the stored number is bounded: 300 stores
        // 255, -5 stores 10, text that is not a number stores 0, and 42 stores 42.
        const QList<std::pair<QString, int>> typed{{"300", 255}, {"-5", 10}, {"abc", 0}, {"42", 42}};
        for (const auto &[text, stored] : typed) {
            LaunchedApp::erase(number);
            LaunchedApp::type(number, text);
            QCOMPARE(number->text(), text);
            QCOMPARE(defaults.integer(UserDefaultKeys::fetchNumber), stored);
        }
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("remote-fetch-options"), Idiom::Phone));
        QVERIFY(app.probe().pressButton("Done"));
        QVERIFY(!account->presentedViewController());

        // Escape closes it as Done does, from its field too.
        options = openFetchOptions(app, account);
        // Escape from inside the field closes the reopened options as Done does, and the stored
        // number stays 42.
        QVERIFY(options);
        LaunchedApp::tapInto(options->numberToFetch());
        QTest::keyClick(options->numberToFetch(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!account->presentedViewController(), 30000);
        QCOMPARE(defaults.integer(UserDefaultKeys::fetchNumber), 42);
    }
};

QTEST_MAIN(RemoteMailboxesTest)
#include "tst_remotemailboxes.moc"
