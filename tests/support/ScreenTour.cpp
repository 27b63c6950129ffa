/*
 * Builds a tour of the application's screens. Each Stop has a name, a function that reaches its
 * screen from the home screen through a Guide, and a World that sets up the data beforehand. visit
 * gives each stop a fresh run: it starts a fake relay if the world needs one, points HOME at the
 * data root, and prepares the data through an earlier run of the application. It then launches,
 * reaches the stop and hands the visitor a snapshot. walk runs every stop that isIn the idiom and
 * collects why the others could not be reached. Each Guide action acts as a person would and then
 * settles, so the next step sees the resulting screen.
 */
#include "ScreenTour.h"

#include "common/MessageStatus.h"
#include "common/UserDefaultKeys.h"
#include "fakes/FakeRelay.h"
#include "formats/MimeLibrary.h"
#include "mail/AttachmentDraft.h"
#include "mail/ComposeSaver.h"
#include "mail/InboundImporter.h"
#include "platform/PropertyList.h"
#include "screens/web/SocialAccount.h"
#include "screens/web/webCommanderiPhone.h"
#include "store/MailModel.h"
#include "store/MailStore.h"
#include "support/FakeUrlOpener.h"
#include "support/MailSessionHarness.h"
#include "support/Screenshots.h"
#include "ui/PageControl.h"
#include "ui/Popover.h"
#include "ui/TableView.h"
#include "ui/WebView.h"
#include "weather/ForecastScreenFixture.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace {

using Guide = ScreenTour::Guide;
using World = ScreenTour::World;

// The scheme that prepare gives the fake URL opener as one it can open.
const QString companionScheme = QStringLiteral("com.varovidudodovur.orvanephone");
// One name and password serve both the relay's account (startRelay) and the account created in
// prepare, so a session can log in.
const QString account = QStringLiteral("ann");
const QString accountPassword = QStringLiteral("secret");
// throwAway looks for this exact subject in the Inbox after receiveMail, so one imported fixture
// must carry it or prepare fails.
const QString trashedSubject = QStringLiteral("Undelivered Mail Returned to Sender");

// Received mail as a session leaves it in "inbound", imported the way the
// program imports it.
bool receiveMail(AppDelegate_iPhone &delegate)
{
    // processEMLFiles picks received files up from here. QFile does not create missing folders, so
    // this folder must already exist for the writes below to open.
    const QString inbound = delegate.applicationSupportDirectory() + QStringLiteral("/inbound");
    // Each fixture is paired with its relay id, which also names the copied file: the first
    // becomes "101.eml".
    const QList<std::pair<QString, QString>> files{{QStringLiteral("mime/attachments.eml"), QStringLiteral("101")},
                                                   {QStringLiteral("import/bigmail-notice.eml"), QStringLiteral("102")},
                                                   {QStringLiteral("mime/report.eml"), QStringLiteral("103")}};
    // Any fixture or target that cannot be opened ends the import with false, and the files
    // written so far are left in place.
    for (const auto &[fixture, relayId] : files) {
        QFile source(QStringLiteral(QUILLON_TEST_DATA_DIR "/") + fixture);
        QFile target(inbound + u'/' + relayId + QStringLiteral(".eml"));
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
            return false;
        const QByteArray mail = source.readAll();
        // A mail that already starts with the relay's id header is copied as it is. Otherwise
        // "X-HBK-ID: 101\r\n" (for id 101) is put in front, as a session leaves it.
        target.write(mail.startsWith("X-HBK-ID") ? mail : "X-HBK-ID: " + relayId.toLatin1() + "\r\n" + mail);
    }
    // The import runs asynchronously. The wait needs, at one check, both an idle importer and no
    // .eml left in inbound, and it gives up after 30 seconds.
    delegate.processEMLFiles();
    return QTest::qWaitFor([&] { return delegate.inboundImporter().isIdle() && QDir(inbound).entryList({"*.eml"}).isEmpty(); }, 30000);
}

// A received message thrown away, moved as the message screen's Trash moves it.
bool throwAway(AppDelegate_iPhone &delegate, const QString &subject)
{
    // The trash step works on the store's own Inbox, as the message screen's Trash does.
    MailStore &store = delegate.mailStore();
    const QList<Message_qPort> inbox = store.fetchMailboxAtIndex(Mailbox::Inbox).messages();
    // Only the first message whose subject matches exactly is moved; none found gives false.
    const auto found = std::find_if(inbox.cbegin(), inbox.cend(),
                                    [&](const Message_qPort &message) { return message.subjectLine() == subject; });
    // Short-circuit order: the move is tried only if a match exists, and the save only if the move
    // succeeded.
    return found != inbox.cend() && found->setMailbox(store.fetchMailboxAtIndex(Mailbox::Trash)) && delegate.mocSave();
}

// A folder of the user's own, made as the folder list's New Folder makes it.
bool makeOwnFolder(AppDelegate_iPhone &delegate, const QString &name)
{
    // A folder made here goes through the context's insert, then each setter is checked in turn,
    // with the save last.
    Context &context = delegate.managedObjectContext();
    const Mailbox made = context.insert<Mailbox>();
    // Every folder made this way takes FirstUserFolder as its index.
    return !made.isNull() && made.setName(name) && made.setIndex(Mailbox::FirstUserFolder)
           && made.setMail(delegate.mailStore().mailAccount()) && delegate.mocSave();
}

// A message to Bob the user wrote, saved into the folder as the compose
// screen saves it.
bool saveWritten(AppDelegate_iPhone &delegate, int folder, const QString &subject, const QString &body,
                 Message_qPort *saved = nullptr)
{
    // One To address and two empty lists, then the subject and body, as the compose screen builds
    // them.
    const ComposedMessage composed{{emailAddress(QStringLiteral("Bob Stone <bob@example.net>"))}, {}, {}, subject, body};
    // The draft is rooted in the support directory; nothing is attached to it here.
    AttachmentDraft attachments(delegate.applicationSupportDirectory());
    QString error;
    // The sender is the display name and the account; saved, when given, receives the stored
    // message. The error text stays local, and only the success flag is returned.
    return ComposeSaver::save(delegate.managedObjectContext(), composed, delegate.fetchMailboxAtIndex(folder), {},
                              attachments, {QStringLiteral("Ann Sailor"), account}, saved, &error);
}

// Mail the user wrote: a draft, a message waiting in the Outbox, and one the
// relay took, which a session moves to Sent Mail.
bool writeMail(AppDelegate_iPhone &delegate)
{
    // One written message: the folder it should end in, its subject and its body.
    struct Written
    {
        int folder;
        QString subject;
        QString body;
    };
    // One message per folder the compose and session paths fill: Sent Mail, Outbox and Drafts.
    const QList<Written> written{
        {Mailbox::SentMail, QStringLiteral("Arrived in Horta"), QStringLiteral("Moored at the marina, all well.")},
        {Mailbox::Outbox, QStringLiteral("Noon position"), QStringLiteral("38°32'N 28°37'W, wind NE 4.")},
        {Mailbox::Drafts, QStringLiteral("Crew change at Horta"), QStringLiteral("Marta joins on Friday.")}};
    for (const Written &mail : written) {
        // A sent message is first saved into the Outbox, as everything written is, then moved on
        // below.
        const int savedInto = mail.folder == Mailbox::SentMail ? Mailbox::Outbox : mail.folder;
        Message_qPort saved;
        if (!saveWritten(delegate, savedInto, mail.subject, mail.body, &saved))
            return false;
        // For Sent Mail only: status Sent, a move to Sent Mail and a save, each required in turn.
        // This leaves the state a session leaves once the relay has taken the mail.
        if (mail.folder == Mailbox::SentMail
            && !(saved.setStatus(MessageStatus::Sent)
                 && saved.setMailbox(delegate.fetchMailboxAtIndex(Mailbox::SentMail)) && delegate.mocSave()))
            return false;
    }
    // All three were saved (and the sent one moved).
    return true;
}

// The person's home folder during a visit is the program's data folder, so
// a file dialog opens in a Documents folder the tour fills (with the contacts
// file) and never shows this machine's own home.
class VisitHome
{
public:
    // Keeps the current HOME so the destructor can put it back, then points HOME at the visit's
    // data root.
    explicit VisitHome(const QString &home)
        : m_saved(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
    }
    // Restores HOME when the visit's scope ends.
    ~VisitHome() { qputenv("HOME", m_saved); }
    // Not copyable, so exactly one object restores the saved value.
    VisitHome(const VisitHome &) = delete;
    VisitHome &operator=(const VisitHome &) = delete;

private:
    // The HOME value in force before the visit.
    QByteArray m_saved;
};

// The contacts the address picker reads, in the person's documents.
QString contactsFile(const LaunchedApp &app)
{
    // The documents folder under the data root, which is also where a file dialog opens while
    // VisitHome is in effect.
    return DataLocation(app.env.dataRoot()).documents() + QStringLiteral("/Contacts.vcf");
}

// Makes the documents folder if needed and writes two vCards: one with two addresses, one with a
// single address and only a formatted name. Any positive byte count counts as written.
bool writeContacts(const LaunchedApp &app)
{
    QFile file(contactsFile(app));
    return QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly)
           && file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Stone;Bob;;;\r\nFN:Bob Stone\r\n"
                         "EMAIL;TYPE=INTERNET:bob@example.net\r\nEMAIL;TYPE=WORK:bob.stone@harbour.example.org\r\n"
                         "END:VCARD\r\nBEGIN:VCARD\r\nFN:Marta Lund\r\nEMAIL:marta@marina.example.com\r\nEND:VCARD\r\n")
                  > 0;
}

// Opens the weather database under Application Support, seeds it when empty and adds a station
// called Home. Without a forecast nothing more is written.
bool setUpWeather(AppDelegate_iPhone &delegate, bool withForecast)
{
    const QString support = delegate.applicationSupportDirectory();
    WeatherDatabase db(WeatherDatabase::pathIn(support));
    if (!db.open() || !db.seedIfEmpty() || !db.addStation({QStringLiteral("Home"), 51.5, -0.12, true, 0}))
        return false;
    if (!withForecast)
        return true;
    UserDefaults &defaults = delegate.defaults();
    // One minute back, then formatted with minutes and seconds as zero. At 14:20 UTC this gives
    // "…T14:00:00"; at 14:00:30 it goes back to 13:59:30 and gives "…T13:00:00".
    const QDateTime hour = QDateTime::currentDateTimeUtc().addSecs(-60);
    defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, hour.toString(QStringLiteral("yyyy-MM-ddTHH:00:00")));
    // An interval of 3 and 3 days, with the weather warning turned off, so the forecast screen
    // opens on the data written below.
    defaults.set(WeatherDefaultKeys::weatherInterval, 3);
    defaults.set(WeatherDefaultKeys::weatherNumberOfDays, 3);
    defaults.set(QStringLiteral("showWeatherWarning"), false);
    // The forecast file holds two entries: the fixture station placed at the given coordinates as
    // the current location, and the same station as Home.
    return PropertyList::write(QDir(support).filePath(WeatherFiles::forecast),
                               QVariantMap{{QStringLiteral("Current Location"),
                                            ForecastScreenFixture::located(ForecastScreenFixture::station(25), 38.53, -28.62)},
                                           {QStringLiteral("Home"), ForecastScreenFixture::station(25)}});
}

// A file of Application Support as a damaged disk leaves it: none of its
// bytes make sense.
bool damage(const LaunchedApp &app, const QString &name)
{
    // Truncates the named file and fills it with 8192 'x' bytes; true only if all 8192 were
    // written.
    QFile file(QDir(app.env.applicationSupport()).filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray(8192, 'x')) == 8192;
}

// A relay on this machine as the Everyday account knows it: the shipped
// configuration, and one message waiting for the next session.
std::unique_ptr<FakeRelay> startRelay()
{
    // The relay listens on a port of its own choosing; prepare later reads that port into the
    // settings.
    auto relay = std::make_unique<FakeRelay>();
    // A null result tells visit the relay could not be started.
    if (!relay->listen())
        return nullptr;
    relay->addAccount(account, accountPassword);
    // The relay's copy of the account holds the shipped configuration, the same one the
    // application ships.
    relay->updateAccount(account, [ini = MailSessionHarness::shippedNetIni()](FakeRelayAccount &held) { held.ini = ini; });
    // Message "201" waits at the relay, so a session in these worlds receives one message.
    relay->queueMessage(account, QStringLiteral("201"),
                        MailSessionHarness::relayMessage(QStringLiteral("201"), QStringLiteral("Weather window on Friday"),
                                                         "High pressure builds from Thursday night."));
    return relay;
}

// A message far above the outbound size limit the account is given.
bool writeBigMail(AppDelegate_iPhone &delegate)
{
    // The account's outbound limit is set to 4 kilobytes.
    delegate.defaults().set(UserDefaultKeys::outboundSizeLimit, 4); // kilobytes
    // 20000 characters of noise in lines of 70 (seed 7) barely compress, so the message stays far
    // above 4 KB and the session warns about it.
    return saveWritten(delegate, Mailbox::Outbox, QStringLiteral("Engine log, March"), noiseText(20000, 7, 70));
}

// The URL opener is set for every world. FirstRun stops there, so the application launches with no
// account and shows registration.
bool prepare(LaunchedApp &app, World world, const FakeRelay *relay)
{
    app.env.urlOpener = std::make_shared<FakeUrlOpener>(QSet<QString>{companionScheme});
    if (world == World::FirstRun)
        return true;
    bool ready = false;
    // Everything below is written through an earlier run of the application on this LaunchedApp,
    // so the launch that follows finds it as saved data.
    app.earlierRun([&](AppDelegate_iPhone &earlier) {
        UserDefaults &defaults = earlier.defaults();
        // A Wi-Fi connection profile aimed at loopback, as given here.
        defaults.set(QStringLiteral("connectionSettings"),
                     QVariantMap{{"name", "Wi-Fi Access Point"},
                                 {"settings", QVariantMap{{"index", 1}, {"ipproto", "apx"},
                                                          {"ipdialno", "127.0.0.1"}, {"ipdialport", "1"}}}});
        defaults.set(QStringLiteral("fb_email"), QStringLiteral("ann@example.net"));
        // The hang-up lines are stored as the program's own writes, which the
        // start-hang-up-not-confirmed stop expects to find shown in an alert.
        if (world == World::AfterUnconfirmedHangUp)
            defaults.set(UserDefaultKeys::unconfirmedHangUpAtQuit,
                         QStringList{QStringLiteral("Shutting down the satellite phone, stand by..."),
                                     QStringLiteral("--> Error during disconnect; turn off the phone manually!")},
                         UserDefaults::Writer::Program);
        // With a relay, a direct connection with 100-second timeouts takes the place of the
        // profile above, and the settings point at the relay's port.
        if (relay) {
            MailSessionHarness::useDirectConnection(defaults, 100);
            MailSessionHarness::useRelayAt(defaults, QStringLiteral("127.0.0.1"), relay->port());
        }
        // The order matters: the account must exist before mail can be received, the trashed
        // message must have been received before it can be thrown away, and the big mail is
        // written only in its own world. Any failure leaves ready false.
        ready = AccountSetup::createAccount(earlier.mailStore(), QStringLiteral("Ann Sailor"), account, accountPassword)
                    .isValid()
                && earlier.mocSave()
                && SocialAccount::connectTwitter(defaults, earlier.secretStore(), QStringLiteral("AT"),
                                                 QStringLiteral("ATS"))
                && setUpWeather(earlier, world == World::WithForecast) && receiveMail(earlier)
                && throwAway(earlier, trashedSubject) && writeMail(earlier)
                && makeOwnFolder(earlier, QStringLiteral("Passage notes"))
                && (world != World::WithRelayAndBigMail || writeBigMail(earlier));
    });
    // The contacts go into the documents folder after the earlier run, where the address picker's
    // file dialog will look.
    return ready && writeContacts(app);
}

// Settings → the account row → the account screen's row starting with text.
bool accountRow(const Guide &guide, const QString &text)
{
    // Row {0, 0} of Settings is the account row; the last tap matches the start of a row's text in
    // the account screen.
    return guide.openFromHome(QStringLiteral("Settings")) && guide.tapRow(IndexPath{0, 0}) && guide.tapRow(text);
}

bool settingsRow(const Guide &guide, const QString &text)
{
    return guide.openFromHome(QStringLiteral("Settings")) && guide.tapRow(text);
}

bool stationEditor(const Guide &guide)
{
    // Weather settings, then Locations, then "+" to add a station.
    return settingsRow(guide, QStringLiteral("Weather")) && guide.tapRow(QStringLiteral("Locations"))
           && guide.press(QStringLiteral("+"));
}

bool mailFolderRow(const Guide &guide, const QString &folder)
{
    return guide.openFromHome(QStringLiteral("Mail")) && guide.tapRow(folder);
}

bool inboxMessage(const Guide &guide)
{
    // Opens the first Inbox row and waits until the body view is visible with content in it.
    return mailFolderRow(guide, QStringLiteral("Inbox")) && guide.tapRow(IndexPath{0, 0})
           && guide.waitForPage(QStringLiteral("bodyView"));
}

bool sendAndReceive(const Guide &guide)
{
    // The Mail screen's Send/Receive opens a sheet, and its button starts the session.
    return guide.openFromHome(QStringLiteral("Mail")) && guide.press(QStringLiteral("Send/Receive"))
           && guide.pressInSheet(QStringLiteral("Send/Receive Mail"));
}

bool helpPage(const Guide &guide, const QString &link)
{
    // Opens help and follows the link whose text matches exactly.
    return guide.openFromHome(QStringLiteral("Quillon Help")) && guide.followLink(link);
}

// The web screen once its proxy test (run on a worker) has answered.
bool webScreen(const Guide &guide)
{
    // The web screen must be open before its proxy test can be awaited.
    if (!guide.openFromHome(QStringLiteral("Web")))
        return false;
    // Waits up to 60 seconds for the first web screen in the window to report its proxy test done.
    const bool answered = QTest::qWaitFor(
        [&] {
            const QList<webCommanderiPhone *> screens =
                guide.app().delegate->window()->findChildren<webCommanderiPhone *>();
            return !screens.isEmpty() && screens.first()->proxyTestDone();
        },
        60000);
    // Settles even when the test did not answer, so the screen shows whatever it reached; the
    // result still reports false.
    Guide::settle();
    return answered;
}

// The post screen of that service: the tablet's home has a button for each.
bool socialPost(const Guide &guide, const QString &service)
{
    // On the tablet the service's title is pressed from home; on the phone it is a row under
    // Social Media.
    return guide.idiom() == Idiom::Tablet ? guide.openFromHome(service)
                                          : guide.openFromHome(QStringLiteral("Social Media")) && guide.tapRow(service);
}

} // namespace

const QList<ScreenTour::Stop> &ScreenTour::stops()
{
    // Built once. Each reach function uses literal titles, which must match the text the screens
    // show. A stop whose function returns false is reported by visit with its name.
    static const QList<Stop> all{
        {"home", [](const Guide &) { return true; }},
        {"start-hang-up-not-confirmed", [](const Guide &g) { return g.app().probe().alert() != nullptr; },
         World::AfterUnconfirmedHangUp},
        {"registration", [](const Guide &g) { return g.app().waitForAccountScreen() && g.pressInAlert("Ok"); },
         World::FirstRun},
        // Mail
        {"mail-folders", [](const Guide &g) { return g.openFromHome("Mail"); }},
        {"mail-folder", [](const Guide &g) { return mailFolderRow(g, "Inbox"); }},
        {"mail-drafts", [](const Guide &g) { return mailFolderRow(g, "Drafts"); }},
        {"mail-outbox", [](const Guide &g) { return mailFolderRow(g, "Outbox"); }},
        {"mail-sent", [](const Guide &g) { return mailFolderRow(g, "Sent Mail"); }},
        {"mail-trash", [](const Guide &g) { return mailFolderRow(g, "Trash"); }},
        {"mail-message", inboxMessage},
        {"mail-message-options", [](const Guide &g) { return inboxMessage(g) && g.press("Options"); }},
        {"mail-move", [](const Guide &g) { return inboxMessage(g) && g.press("Move"); }},
        {"mail-compose", [](const Guide &g) { return g.openFromHome("Mail") && g.press("New Message"); }},
        {"mail-draft", [](const Guide &g) { return mailFolderRow(g, "Drafts") && g.tapRow(IndexPath{0, 0}); }},
        {"mail-contacts-file",
         [](const Guide &g) {
             // The dialog opened from Add Contact must list the file that writeContacts put into
             // the documents folder.
             return g.openFromHome("Mail") && g.press("New Message") && g.press("Add Contact")
                    && g.waitForFileListed("Contacts.vcf");
         }},
        {"mail-address-picker",
         [](const Guide &g) {
             // Picks the contacts file by its full path, as typed into the dialog's name field.
             return g.openFromHome("Mail") && g.press("New Message") && g.press("Add Contact")
                    && g.chooseFile(contactsFile(g.app()));
         }},
        {"mail-search", [](const Guide &g) { return g.openFromHome("Mail") && g.press("Search"); }},
        {"mail-new-folder", [](const Guide &g) { return g.openFromHome("Mail") && g.press("New Folder"); }},
        {"mail-folder-editing", [](const Guide &g) { return mailFolderRow(g, "Inbox") && g.press("Edit"); }},
        {"mail-big-mail", [](const Guide &g) { return mailFolderRow(g, "Big Mail"); }},
        {"mail-session", sendAndReceive},
        {"mail-session-done", [](const Guide &g) { return sendAndReceive(g) && g.waitForButton("Done"); },
         World::WithRelay},
        {"mail-session-size-limit",
         [](const Guide &g) { return sendAndReceive(g) && g.waitForText("Outgoing Mail Above Your Size Limit"); },
         World::WithRelayAndBigMail},
        {"send-photo", [](const Guide &g) { return g.openFromHome("Send Photo"); }},
        // Settings, every row, and the account screen's own screens
        {"settings", [](const Guide &g) { return g.openFromHome("Settings"); }},
        {"account", [](const Guide &g) { return g.openFromHome("Settings") && g.tapRow(IndexPath{0, 0}); }},
        {"account-remote-servers", [](const Guide &g) { return accountRow(g, "Remote servers configuration"); }},
        {"account-remote-fetch", [](const Guide &g) { return accountRow(g, "Remote Fetch Settings"); }},
        {"account-inbound-size", [](const Guide &g) { return accountRow(g, "Limit inbound message size"); }},
        {"account-outbound-size", [](const Guide &g) { return accountRow(g, "Warn on outbound message"); }},
        {"account-sms", [](const Guide &g) { return accountRow(g, "Text when mail is available"); }},
        {"settings-images", [](const Guide &g) { return settingsRow(g, "Images"); }},
        {"settings-images-out-of-bounds",
         [](const Guide &g) { return settingsRow(g, "Images") && g.enterText("pixels", "5"); }},
        {"settings-social", [](const Guide &g) { return settingsRow(g, "Social Media"); }},
        // Connection
        {"connection-type", [](const Guide &g) { return settingsRow(g, "Connection"); }},
        {"connection-detail",
         [](const Guide &g) { return settingsRow(g, "Connection") && g.tapRow("Configure device"); }},
        {"connection-detection",
         [](const Guide &g) { return settingsRow(g, "Connection") && g.tapRow("Detect devices"); }},
        {"connection-server", [](const Guide &g) { return settingsRow(g, "Server"); }},
        {"connection-control", [](const Guide &g) { return g.openFromHome("Connection control"); }},
        // Weather
        {"weather-settings", [](const Guide &g) { return settingsRow(g, "Weather"); }},
        {"weather-settings-unreadable",
         [](const Guide &g) { return damage(g.app(), WeatherFiles::database) && settingsRow(g, "Weather"); }},
        {"weather-stations",
         [](const Guide &g) { return settingsRow(g, "Weather") && g.tapRow("Locations"); }},
        {"weather-station-editor", stationEditor},
        {"weather-station-editor-bound",
         [](const Guide &g) { return stationEditor(g) && g.enterText("latitudeField", "95"); }},
        {"weather-airports",
         [](const Guide &g) {
             // The tablet's station editor holds the airport search itself.
             return stationEditor(g) && (g.idiom() == Idiom::Tablet || g.press("Airports"));
         }},
        {"weather-download", [](const Guide &g) { return g.openFromHome("Weather"); }},
        {"weather-position", [](const Guide &g) { return g.openFromHome("Weather") && g.press("Connect"); }},
        {"weather-forecast", [](const Guide &g) { return g.openFromHome("Weather"); }, World::WithForecast},
        {"weather-forecast-unreadable",
         [](const Guide &g) { return damage(g.app(), WeatherFiles::forecast) && g.openFromHome("Weather"); },
         World::WithForecast},
        {"weather-forecast-second",
         [](const Guide &g) { return g.openFromHome("Weather") && g.nextPage(); }, World::WithForecast},
        // Web, social media, help
        {"web", webScreen},
        {"social-media", [](const Guide &g) { return g.openFromHome("Social Media"); }, World::Everyday, true, false},
        {"social-facebook", [](const Guide &g) { return socialPost(g, "Facebook"); }},
        {"social-twitter", [](const Guide &g) { return socialPost(g, "Twitter"); }},
        {"social-post-cancel",
         [](const Guide &g) { return socialPost(g, "Facebook") && g.type("Landfall at dawn.") && g.press("Cancel"); }},
        {"help", [](const Guide &g) { return g.openFromHome("Quillon Help"); }},
        {"help-mail", [](const Guide &g) { return helpPage(g, "Sending and receiving mail"); }},
        {"help-link", [](const Guide &g) { return helpPage(g, "The satellite link"); }},
        {"help-settings", [](const Guide &g) { return helpPage(g, "Settings"); }},
        {"help-mailboxes", [](const Guide &g) { return helpPage(g, "Fetching your other mailboxes"); }},
    };
    // The same list for every caller.
    return all;
}

// Each visit has its own relay, application and HOME. All of them are destroyed when the visit
// returns, so the visitor must not keep references to the app.
bool ScreenTour::visit(const Stop &stop, Idiom idiom, const Visitor &visitor, QString *why)
{
    const MimeLibrary mime;
    std::unique_ptr<FakeRelay> relay;
    // Only these two worlds talk to a relay.
    const bool withRelay = stop.world == World::WithRelay || stop.world == World::WithRelayAndBigMail;
    // The relay starts before prepare because prepare writes its port into the settings.
    if (withRelay && !(relay = startRelay())) {
        *why = QStringLiteral("the relay could not be started");
        return false;
    }
    LaunchedApp app;
    // Declared after app, so it is destroyed first and HOME is restored while the app still
    // exists. Being set before prepare means the earlier run and the file dialogs see the visit's
    // home.
    const VisitHome home(app.env.dataRoot());
    // why must point to a string: it is written on every failure path.
    if (!prepare(app, stop.world, relay.get())) {
        *why = QStringLiteral("the program's data could not be set up");
        return false;
    }
    // The launch follows the preparation and uses the idiom being toured.
    app.launch(idiom);
    Guide::settle();
    // The window's size at home is passed to the visitor so a screen can be compared with it.
    const QSize windowAtHome = app.delegate->window()->size();
    // A temporary Guide drives the app in the given idiom.
    if (!stop.reach(Guide(app, idiom))) {
        *why = QStringLiteral("%1 could not be reached from the home screen").arg(stop.name);
        return false;
    }
    Guide::settle();
    // The visitor sees the stop after the screen has settled.
    visitor({stop, idiom, app, windowAtHome});
    return true;
}

// Stops not in the idiom are skipped. The reasons come back in stop order, and an empty list means
// every stop was reached.
QStringList ScreenTour::walk(Idiom idiom, const Visitor &visitor)
{
    QStringList unreached;
    for (const Stop &stop : stops()) {
        QString why;
        if (isIn(stop, idiom) && !visit(stop, idiom, visitor, &why))
            unreached << why;
    }
    return unreached;
}

// ---- Guide ------------------------------------------------------------------------------

void ScreenTour::Guide::settle()
{
    // Transitions are instant; what they post (layouts, deferred deletes, the
    // next turn's work) runs here.
    for (int turn = 0; turn < 3; ++turn) {
        // Three rounds, so work posted while handling the previous round's events also runs.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Taps the home table's row whose text equals the title exactly, taking the first match.
bool ScreenTour::Guide::openFromHome(const QString &title) const
{
    const UiProbe probe = m_app.probe();
    TableView *home = probe.tableView(QStringLiteral("homeTable"));
    // Without a home table, a button with that title is pressed instead.
    if (!home)
        return press(title);
    for (int section = 0; section < home->numberOfSections(); ++section) {
        for (int row = 0; row < home->numberOfRows(section); ++row) {
            if (probe.cellText(home, {section, row}) == title) {
                const bool tapped = probe.tapRow(home, {section, row});
                settle();
                return tapped;
            }
        }
    }
    // No row had that title.
    return false;
}

TableView *ScreenTour::Guide::topmostTable() const
{
    // A person can only reach what lies on top: the popover's table while one shows.
    const UiProbe probe = m_app.probe();
    // While a popover shows, its table is the one tapped instead of the screen's.
    if (Popover *popover = probe.popover())
        return UiProbe(popover).tableView();
    return probe.tableView();
}

// Matches the start of the cell text and returns the first hit in section-then-row order. A null
// table yields nothing because the outer loop tests it.
std::optional<IndexPath> ScreenTour::Guide::rowStartingWith(TableView *table, const QString &text) const
{
    const UiProbe probe = m_app.probe();
    for (int section = 0; table && section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRows(section); ++row) {
            if (probe.cellText(table, {section, row}).startsWith(text))
                return IndexPath{section, row};
        }
    }
    return std::nullopt;
}

bool ScreenTour::Guide::tapRow(const QString &text) const
{
    const std::optional<IndexPath> row = rowStartingWith(topmostTable(), text);
    // False both when no row matches and when the tap fails.
    return row && tapRow(*row);
}

bool ScreenTour::Guide::tapRow(const IndexPath &indexPath) const
{
    // Settles whether or not the tap succeeded.
    const bool tapped = m_app.probe().tapRow(topmostTable(), indexPath);
    settle();
    return tapped;
}

bool ScreenTour::Guide::press(const QString &title) const
{
    // The result is the probe's, taken before settling.
    const bool pressed = m_app.probe().pressButton(title);
    settle();
    return pressed;
}

bool ScreenTour::Guide::pressInAlert(const QString &title) const
{
    const bool pressed = m_app.probe().pressAlertButton(title);
    settle();
    return pressed;
}

bool ScreenTour::Guide::pressInSheet(const QString &title) const
{
    const bool pressed = m_app.probe().pressActionSheetButton(title);
    settle();
    return pressed;
}

// Only visible web views are searched. Fragments are runs of one format, so the link's whole text
// must lie in one fragment to equal text.
bool ScreenTour::Guide::followLink(const QString &text) const
{
    const QList<WebView *> views = m_app.delegate->window()->findChildren<WebView *>();
    for (WebView *view : views) {
        if (!view->isVisible())
            continue;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                if (format.isAnchor() && fragment.fragment().text() == text) {
                    // The link's target is activated directly, as a click on it would do.
                    view->activateLink(format.anchorHref());
                    settle();
                    return true;
                }
            }
        }
    }
    return false;
}

bool ScreenTour::Guide::type(const QString &text) const
{
    // Types into whatever has focus; false when nothing does.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClicks(focus, text);
    settle();
    return true;
}

bool ScreenTour::Guide::nextPage() const
{
    const QList<PageControl *> controls = m_app.delegate->window()->findChildren<PageControl *>();
    for (PageControl *control : controls) {
        // The first visible page control with a page after its current one is chosen.
        if (control->isVisible() && control->numberOfPages() > control->currentPage() + 1) {
            // A click 2 px in from the right edge at mid height asks for the next page.
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() - 2, control->height() / 2));
            settle();
            return true;
        }
    }
    return false;
}

// The first file dialog among the windows over the program's window, or null.
QFileDialog *ScreenTour::Guide::fileDialog() const
{
    // The dialog is a window of its own over the program's window.
    const QList<QWidget *> dialogs = Screenshots::dialogsOver(m_app.delegate->window());
    for (QWidget *dialog : dialogs) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            return files;
    }
    return nullptr;
}

bool ScreenTour::Guide::waitForFileListed(const QString &name) const
{
    // Looks in every visible item view of the dialog, row by row under its root index, for column
    // 0 text equal to name.
    const auto listed = [&] {
        QFileDialog *dialog = fileDialog();
        const QList<QAbstractItemView *> views = dialog ? dialog->findChildren<QAbstractItemView *>() : QList<QAbstractItemView *>();
        return std::any_of(views.cbegin(), views.cend(), [&](const QAbstractItemView *view) {
            const QAbstractItemModel *model = view->model();
            for (int row = 0; view->isVisible() && model && row < model->rowCount(view->rootIndex()); ++row) {
                if (model->index(row, 0, view->rootIndex()).data().toString() == name)
                    return true;
            }
            return false;
        });
    };
    // Up to 30 seconds, since the dialog lists the folder asynchronously.
    const bool shown = QTest::qWaitFor(listed, 30000);
    settle();
    return shown;
}

bool ScreenTour::Guide::chooseFile(const QString &path) const
{
    QFileDialog *dialog = fileDialog();
    if (!dialog)
        return false;
    // Typed into the name field, as a person does: choosing the file from
    // code leaves the field empty while it has the focus.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    // The full path in the name field chooses the file and its folder at once.
    name->setText(path);
    static_cast<QDialog *>(dialog)->accept();
    settle();
    return true;
}

bool ScreenTour::Guide::waitForButton(const QString &title) const
{
    // Up to 60 seconds, long enough for a session to end and show the button.
    const bool shows = QTest::qWaitFor([&] { return m_app.probe().button(title) != nullptr; }, 60000);
    settle();
    return shows;
}

bool ScreenTour::Guide::waitForPage(const QString &objectName) const
{
    // A page counts only once it is visible and its document holds text.
    const auto shows = [&] {
        const QList<WebView *> views = m_app.delegate->window()->findChildren<WebView *>(objectName);
        return std::any_of(views.cbegin(), views.cend(),
                           [](const WebView *view) { return view->isVisible() && !view->document()->isEmpty(); });
    };
    const bool shown = QTest::qWaitFor(shows, 60000);
    settle();
    return shown;
}

bool ScreenTour::Guide::enterText(const QString &objectName, const QString &text) const
{
    // The first visible field with this object name receives the text.
    const QList<QLineEdit *> fields = m_app.delegate->window()->findChildren<QLineEdit *>(objectName);
    const auto shown = std::find_if(fields.cbegin(), fields.cend(), [](const QLineEdit *f) { return f->isVisible(); });
    if (shown == fields.cend())
        return false;
    QLineEdit *field = *shown;
    field->setFocus();
    // Selecting all first makes the typed text replace what the field held; Return then commits
    // it, so "95" is entered as a whole value.
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    return true;
}

bool ScreenTour::Guide::waitForText(const QString &text) const
{
    // Matches a visible label's whole text exactly, not a part of it.
    const auto shows = [&] {
        const QList<QLabel *> labels = m_app.delegate->window()->findChildren<QLabel *>();
        return std::any_of(labels.cbegin(), labels.cend(),
                           [&](const QLabel *label) { return label->isVisible() && label->text() == text; });
    };
    const bool shown = QTest::qWaitFor(shows, 60000);
    settle();
    return shown;
}
