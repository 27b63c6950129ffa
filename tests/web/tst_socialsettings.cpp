// The social media settings against the fake OAuth provider: the PIN login's
// round trip with both requests signed (the provider checks each signature),
// the tokens in the secret store and nowhere else, a wrong PIN, a failed
// token request, a cancelled login, switching off, and the Facebook address.

#include "fakes/FakeOAuthProvider.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "screens/web/PinLoginVC.h"
#include "screens/web/SocialAccount.h"
#include "screens/web/SocialMediaSettingsVC.h"
#include "support/FakeUrlOpener.h"
#include "support/Screenshots.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QTest>

namespace {

// Handed both to the provider and to the account settings below, so the signatures the client
// makes can be checked by the provider with the same key and secret.
const QString kConsumerKey = QStringLiteral("Qw7Rt2Yp9Lk4Mn6Bv3Xc8Z");
const QString kConsumerSecret = QStringLiteral("Hy8Xg5Tx6Xs2Qq7Wi5Dm2Ln1Aj7Lj4Gz4Li6Tf7Vu7");
// The only PIN the provider accepts as verifier; wrongPinStoresNothing types another one to get a
// refusal.
const QString kPin = QStringLiteral("1234");

// Each test builds its own instance, so settings, secrets and the provider's request list start
// empty every time and vanish with the temporary directory.
struct Fixture
{
    explicit Fixture(Idiom idiom = Idiom::Phone)
        : defaults(dir.filePath(QStringLiteral("defaults.plist")))
        , secrets(nullptr, dir.filePath(QStringLiteral("secrets")))
        , urlOpener({QStringLiteral("http"), QStringLiteral("https")})
        , provider(kConsumerKey, kConsumerSecret, kPin)
        , window(idiom)
        , idiom(idiom)
    {
        // The provider listens first; its addresses are then written into the settings the
        // screen's account reads.
        provider.listen();
        defaults.set(SocialAccount::requestTokenUrlKey, provider.url("/oauth/request_token").toString());
        defaults.set(SocialAccount::authorizeUrlKey, provider.url("/oauth/authorize").toString());
        defaults.set(SocialAccount::accessTokenUrlKey, provider.url("/oauth/access_token").toString());
        // With the endpoints above, every OAuth step the screen takes goes to the local provider
        // and is signed with the pair it checks.
        defaults.set(SocialAccount::consumerKeyKey, kConsumerKey);
        defaults.set(SocialAccount::consumerSecretKey, kConsumerSecret);
    }

    // Call after the constructor has written the settings. The screen is kept in a QPointer, so
    // checks made after it is deleted see null.
    SocialMediaSettingsVC *open()
    {
        screen = new SocialMediaSettingsVC({defaults, secrets, urlOpener, nullptr, idiom == Idiom::Tablet});
        window.setRootViewController(new NavigationController(screen));
        window.show();
        return screen;
    }

    // The user turns the switch on; the authorize page opens in the browser.
    PinLoginVC *startLogin()
    {
        // Switching on sends the request-token call, and the browser opening is the sign that it
        // came back, so the wait watches the opener's record. After 30 s it returns null, so the
        // caller's QVERIFY fails instead of using a missing popup.
        screen->twitterSwitch()->click();
        if (!QTest::qWaitFor([&] { return !urlOpener.opened.isEmpty(); }, 30000))
            return nullptr;
        return screen->loginPopup();
    }

    void typePin(PinLoginVC *login, const QString &pin)
    {
        // Fills the field directly and triggers the button; the access-token request goes out from
        // there.
        login->pinField()->setText(pin);
        login->authorizeButton()->trigger();
    }

    bool nothingStored()
    {
        // Connected state lives in two places, the flag in the plain settings and the two tokens
        // in the secret store; true only when all three are absent.
        return !defaults.boolean(SocialAccount::twitterConnectKey)
               && !secrets.contains(SocialAccount::twitterTokenKey)
               && !secrets.contains(SocialAccount::twitterTokenSecretKey);
    }

    // Declared first because members are built in declaration order and defaults and secrets take
    // their file paths from it.
    QTemporaryDir dir;
    UserDefaults defaults;
    SecretStore secrets;
    FakeUrlOpener urlOpener;
    FakeOAuthProvider provider;
    MainWindow window;
    Idiom idiom;
    QPointer<SocialMediaSettingsVC> screen;
};

} // namespace

// QTEST_MAIN runs each private slot as a test function, and a _data slot feeds its rows to the
// slot of the same name.
class tst_SocialSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signatureOfTheProviderFollowsTheRfc();
    void pinLoginStoresTheTokens();
    void wrongPinStoresNothing();
    void failedTokenRequestSwitchesOff();
    void cancelledLoginSwitchesOff();
    void switchingOffRemovesTheTokens();
    void missingTokensCountAsNotConnected();
    void facebookAddressIsStoredAsTyped();
    void screenshots_data();
    void screenshots();
};

void tst_SocialSettings::signatureOfTheProviderFollowsTheRfc()
{
    // RFC 5849 section 1.2's signed request, so the provider's own check is
    // known good before it judges the client.
    const QMap<QString, QString> parameters{{"file", "vacation.jpg"},
                                            {"size", "original"},
                                            {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                            {"oauth_token", "nnpp935s01sl7vtp"},
                                            {"oauth_signature_method", "HMAC-SHA1"},
                                            {"oauth_timestamp", "137131202"},
                                            {"oauth_nonce", "chapoH"},
                                            {"oauth_signature", "ignored"}};
    // The oauth_signature entry holds "ignored", and the expected value only comes out if that
    // parameter is left out of the base string, as OAuth 1.0 requires; the last two arguments are
    // the consumer and token secrets that form the HMAC key.
    QCOMPARE(FakeOAuthProvider::sign("GET", "http://photos.example.net/photos", parameters, "kd94hf93k423kf44",
                                     "pfkkdhi9sl3r4s00"),
             QByteArray("MdpQcU8iPSUjWoN/UDMsK2sui9I="));
}

void tst_SocialSettings::pinLoginStoresTheTokens()
{
    Fixture f;
    f.open();
    PinLoginVC *login = f.startLogin();
    QVERIFY(login);
    // value(0) gives an empty URL if nothing was opened, so the path comparison fails rather than
    // indexing out of range.
    const QUrl page = f.urlOpener.opened.value(0);
    QCOMPARE(page.path(), QStringLiteral("/oauth/authorize"));
    // The authorize page carries the request token the provider issued, so the first request had
    // completed before the browser was sent there.
    QCOMPARE(QUrlQuery(page).queryItemValue("oauth_token"), FakeOAuthProvider::requestToken);
    // The popup waits idle until a PIN is entered.
    QVERIFY(!login->isBusy());

    f.typePin(login, kPin);
    // The connect flag is the signal that the access-token exchange has ended; the token checks
    // below rely on it.
    QTRY_VERIFY_WITH_TIMEOUT(f.defaults.boolean(SocialAccount::twitterConnectKey), 30000);
    QCOMPARE(f.secrets.secret(SocialAccount::twitterTokenKey), FakeOAuthProvider::accessToken);
    QCOMPARE(f.secrets.secret(SocialAccount::twitterTokenSecretKey), FakeOAuthProvider::accessTokenSecret);
    QVERIFY(f.screen->twitterSwitch()->isOn());
    // A retrying wait, since the popup's closing is not checked to happen together with the flag.
    QTRY_VERIFY_WITH_TIMEOUT(!f.screen->loginPopup(), 30000);

    const QList<FakeOAuthRequest> requests = f.provider.requests();
    // Exactly two calls. First the request token, with oauth_callback "oob", the out-of-band value
    // OAuth 1.0 uses for PIN logins. Then the access token, carrying the request token and the PIN
    // as oauth_verifier. The provider found both signatures valid.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].path, QByteArray("/oauth/request_token"));
    QVERIFY(requests[0].signatureValid);
    QCOMPARE(requests[0].parameters.value("oauth_callback"), QStringLiteral("oob"));
    QCOMPARE(requests[0].parameters.value("oauth_consumer_key"), kConsumerKey);
    QCOMPARE(requests[1].path, QByteArray("/oauth/access_token"));
    QVERIFY(requests[1].signatureValid);
    QCOMPARE(requests[1].parameters.value("oauth_token"), FakeOAuthProvider::requestToken);
    QCOMPARE(requests[1].parameters.value("oauth_verifier"), kPin);

    // The tokens are not in the plain settings file.
    QVERIFY(f.defaults.synchronize());
    QFile file(f.defaults.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray plain = file.readAll();
    QVERIFY(!plain.contains(FakeOAuthProvider::accessTokenSecret.toLatin1()));
    // The access token is matched only as a whole element's text, between a > and a <, while the
    // token secret is matched anywhere in the file.
    QVERIFY(!plain.contains(">" + FakeOAuthProvider::accessToken.toLatin1() + "<"));
}

void tst_SocialSettings::wrongPinStoresNothing()
{
    Fixture f;
    f.open();
    PinLoginVC *login = f.startLogin();
    QVERIFY(login);
    // Any PIN other than kPin makes the provider refuse the access-token request.
    f.typePin(login, QStringLiteral("9999"));
    UiProbe probe(&f.window);
    QTRY_VERIFY_WITH_TIMEOUT(probe.alert(), 30000);
    QCOMPARE(probe.alert()->title(), QStringLiteral("Error"));
    QCOMPARE(probe.alert()->message(), QStringLiteral("Incorrect Pin Entered"));
    QCOMPARE(probe.alertButtonTitles(), QStringList{"Ok"});
    QVERIFY(!f.screen->twitterSwitch()->isOn());
    QVERIFY(f.nothingStored());
    // The second request was refused with 401 although its signature was valid, so the refusal
    // comes from the PIN alone; value(1) yields a default entry if that request never arrived.
    QCOMPARE(f.provider.requests().value(1).status, 401);
    QVERIFY(f.provider.requests().value(1).signatureValid);
}

void tst_SocialSettings::failedTokenRequestSwitchesOff()
{
    Fixture f;
    // Set before open, so the very first request, for the request token, is answered with 500.
    f.provider.setFailRequestToken(true);
    f.open();
    f.screen->twitterSwitch()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.screen->twitterSwitch()->isOn(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.screen->loginPopup(), 30000);
    // With no request token there was nothing to authorize, so no page was opened.
    QVERIFY(f.urlOpener.opened.isEmpty());
    // The switch went back off with a word of why.
    QVERIFY(UiProbe(&f.window).alert());
    QCOMPARE(UiProbe(&f.window).alert()->message(),
             QStringLiteral("The Twitter sign-in could not be started, so Twitter stays off."));
    QVERIFY(f.nothingStored());
    QCOMPARE(f.provider.requests().value(0).status, 500);
}

void tst_SocialSettings::cancelledLoginSwitchesOff()
{
    Fixture f;
    f.open();
    PinLoginVC *login = f.startLogin();
    QVERIFY(login);
    // Cancelled right after the authorize page opened, so only the request-token call reached the
    // provider.
    login->cancel();
    QVERIFY(!f.screen->twitterSwitch()->isOn());
    QVERIFY(f.nothingStored());
    QCOMPARE(f.provider.requests().size(), 1);
}

void tst_SocialSettings::switchingOffRemovesTheTokens()
{
    Fixture f;
    // Stores the flag and both tokens beforehand, so the screen opens with the switch on.
    QVERIFY(SocialAccount::connectTwitter(f.defaults, f.secrets, "AT", "ATS"));
    f.open();
    QVERIFY(f.screen->twitterSwitch()->isOn());
    f.screen->twitterSwitch()->click();
    QVERIFY(f.nothingStored());
    // Switching off clears the flag and the tokens without opening anything in the browser.
    QVERIFY(f.urlOpener.opened.isEmpty());
    // On again: the PIN login comes back.
    QVERIFY(f.startLogin());
}

void tst_SocialSettings::missingTokensCountAsNotConnected()
{
    Fixture f;
    // The flag alone, with no tokens in the secret store, does not count as connected; the switch
    // opens off and no login is started.
    f.defaults.set(SocialAccount::twitterConnectKey, true);
    QVERIFY(!SocialAccount::twitterConnected(f.defaults, f.secrets));
    f.open();
    QVERIFY(!f.screen->twitterSwitch()->isOn());
    QVERIFY(f.urlOpener.opened.isEmpty());
}

void tst_SocialSettings::facebookAddressIsStoredAsTyped()
{
    Fixture f;
    f.defaults.set(SocialAccount::facebookEmailKey, QStringLiteral("wall"));
    f.open();
    TextField *field = f.screen->facebookEmailField();
    QCOMPARE(field->text(), QStringLiteral("wall"));
    field->setFocus();
    // Moves the cursor to the end without selecting, so the typed "@x" is appended to "wall".
    field->end(false);
    QTest::keyClicks(field, "@x");
    // Each keystroke is saved at once, with no submit step.
    QCOMPARE(f.defaults.string(SocialAccount::facebookEmailKey), QStringLiteral("wall@x"));
    QVERIFY(SocialAccount::facebookConfigured(f.defaults));
    field->clear();
    // Clearing the field empties the stored address, and an empty address counts as not
    // configured.
    QVERIFY(!SocialAccount::facebookConfigured(f.defaults));
    QVERIFY(QTest::qWaitFor([] { return true; }));
    // The mobile page opens even with the address field cleared, and no alert follows.
    f.screen->clickGotoFacebook();
    QCOMPARE(f.urlOpener.opened, QList<QUrl>{SocialMediaSettingsVC::facebookMobilePage});
    QVERIFY(!UiProbe(&f.window).alert());
    // With no browser to take the page, the user is told so.
    f.urlOpener = FakeUrlOpener();
    f.screen->clickGotoFacebook();
    QVERIFY(UiProbe(&f.window).alert());
    QCOMPARE(UiProbe(&f.window).alert()->message(),
             QStringLiteral("No browser could be opened for %1.").arg(SocialMediaSettingsVC::facebookMobilePage.toString()));
}

void tst_SocialSettings::screenshots_data()
{
    // Runs the screenshot test once per layout.
    QTest::addColumn<Idiom>("idiom");
    QTest::newRow("phone") << Idiom::Phone;
    QTest::newRow("tablet") << Idiom::Tablet;
}

void tst_SocialSettings::screenshots()
{
    QFETCH(Idiom, idiom);
    Fixture f(idiom);
    f.defaults.set(SocialAccount::facebookEmailKey, QStringLiteral("wall.1234@post.example.net"));
    f.open();
    // 50 ms of event processing lets the window lay itself out before the capture.
    QTest::qWait(50);
    QVERIFY(Screenshots::save(&f.window, QStringLiteral("social-media-settings"), idiom));
    // The second capture shows the PIN popup over the settings screen.
    QVERIFY(f.startLogin());
    QTest::qWait(50);
    QVERIFY(Screenshots::save(&f.window, QStringLiteral("social-media-pin-login"), idiom));
}

QTEST_MAIN(tst_SocialSettings)
#include "tst_socialsettings.moc"
