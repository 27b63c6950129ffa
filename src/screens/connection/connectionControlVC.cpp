/*
 * Runs the connection control screen: one button first asks the device for its link state, then
 * connects or disconnects. A picture, a title and a timestamped log show the outcome. Presses go
 * through buttonPressed into getConnectionState or requestLink, which make or reuse a dialer and
 * run its calls on the global queue. The dialer reports through ConnectionControlProxy, which
 * hands each report to the main queue and on to setStatus, addStringToStatus,
 * beginConnectionProcess or connectionToPhoneClosed. m_controlState holds either the device's
 * connection state or the notAsked and queryPending markers; appearanceFor turns it, together with
 * the device state, into what is shown.
 */
#include "connectionControlVC.h"

#include "link/DialerCommander.h"
#include "link/DialerFactory.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "session/DialerSetup.h"
#include "ui/StatusLogView.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include <atomic>

Q_LOGGING_CATEGORY(lcConnectionControl, "quillon.connectioncontrol")

namespace {

// The picture names are resource names looked up in the bundle, and are also compared by
// meaningOf.
const QString questionMark = QStringLiteral("QuestionMark.png");
const QString greenDot = QStringLiteral("greenDot.png");
const QString redDot = QStringLiteral("redDot.png");
const QString yellowDot = QStringLiteral("yellowDot.png");
const QString noControl = QStringLiteral("noControl.png");

// What a status picture says, for those who hear the screen.
QString meaningOf(const QString &picture)
{
    // Any picture not matched below, noControl included, reads as "Device not under control".
    if (picture == greenDot)
        return QStringLiteral("Connection up");
    if (picture == redDot)
        return QStringLiteral("Connection down");
    if (picture == yellowDot)
        return QStringLiteral("Waiting for disconnection");
    if (picture == questionMark)
        return QStringLiteral("Connection pending");
    return QStringLiteral("Device not under control");
}

const QString downTitle = QStringLiteral("Connection is DOWN\nTap to connect");
const QString upTitle = QStringLiteral("Connection is UP\nTap to disconnect");
const QString errorTitle = QStringLiteral("Connection error");

constexpr int pictureSide = 96;

} // namespace

// The screen as its dialer sees it from the dialer's queues: answers the
// cancel flag at once and moves every other report to the main queue, where
// it is dropped once the screen has gone.
class ConnectionControlProxy : public DialerCommander
{
public:
    // Created once per screen and handed to every dialer the screen makes as its commander.
    explicit ConnectionControlProxy(connectionControlVC *screen)
        : m_screen(screen)
    {
    }

    // The flag is never cleared. Once endWork sets it, the screen ignores every report and press
    // for the rest of its life.
    void cancel() { m_cancelled = true; }
    bool isCancelled() override { return m_cancelled; }

    void addStringToStatus(const QString &line) override
    {
        // Lines that arrive after cancel are dropped here, before logging. Status and close
        // reports are instead dropped on main by the screen's own checks.
        if (m_cancelled)
            return;
        qCInfo(lcConnectionControl).noquote() << "*" << line;
        onScreen([line](connectionControlVC &screen) { screen.addStringToStatus(line); });
    }

    void setStatus(const QVariantMap &report) override
    {
        // Decoded here on the dialer's queue, so the block carries only plain values and not the
        // report.
        const int connectionState = int(UserDefaults::toInteger(report.value(QStringLiteral("connectionState"))));
        const int deviceState = int(UserDefaults::toInteger(report.value(QStringLiteral("deviceState"))));
        const bool hangUpUnconfirmed = report.value(connectionStatusReport::hangUpUnconfirmedKey).toBool();
        onScreen([=](connectionControlVC &screen) { screen.setStatus(connectionState, deviceState, hangUpUnconfirmed); });
    }

    void connectionToPhoneEstablished() override
    {
        if (m_cancelled)
            return;
        onScreen([](connectionControlVC &screen) { screen.beginConnectionProcess(); });
    }

    void connectionToPhoneClosed() override
    {
        onScreen([](connectionControlVC &screen) { screen.connectionToPhoneClosed(); });
    }

private:
    void onScreen(std::function<void(connectionControlVC &)> message)
    {
        // The QPointer is captured by value and checked when the block runs on main, so a report
        // that arrives after the screen is destroyed does nothing.
        MainQueue::async([screen = m_screen, message = std::move(message)] {
            if (screen)
                message(*screen);
        });
    }

    // Read on main only, inside the blocks.
    QPointer<connectionControlVC> m_screen;
    // Atomic because cancel is called on main while isCancelled is read from the dialer's queues.
    std::atomic<bool> m_cancelled{false};
};

// Gives picture, title, button enablement, an optional log line and the closing-line report. For
// example, state -1 with device 0 gives noControl, "Connection error", a disabled button and the
// line "The device is not available".
connectionControlVC::Appearance connectionControlVC::appearanceFor(int controlState, int device)
{
    switch (controlState) {
    case 0:
        return {redDot, downTitle, true, {}, LinkReport::Down};
    case 1:
        return {questionMark, QStringLiteral("Connection is pending"), false, {}, LinkReport::ComingUp};
    case 2:
        return {greenDot, upTitle, true, {}, LinkReport::Up};
    case waitingForDisconnection:
        return {yellowDot, QStringLiteral("Waiting for disconnection"), false, {}, LinkReport::GoingDown};
    default:
        break;
    }
    // A negative state is an error. The device state only picks the log line and report, and the
    // button stays disabled either way.
    if (controlState < 0) {
        if (device == 0)
            return {noControl, errorTitle, false, QStringLiteral("The device is not available"),
                    LinkReport::DeviceUnreachable};
        return {noControl, errorTitle, false, QStringLiteral("The device is in an uncontrollable state"),
                LinkReport::DeviceUncontrollable};
    }
    // For any other state with device 0, the button stays enabled, so the user can ask again.
    if (device == 0)
        return {noControl, QStringLiteral("Device is not connected"), true, {}, LinkReport::DeviceUnreachable};
    // Any other combination shows the question mark and logs the same text as the title.
    return {questionMark, QStringLiteral("Connection state is unavailable"), false,
            QStringLiteral("Connection state is unavailable"), LinkReport::Unknown};
}

connectionControlVC::connectionControlVC(ConnectionControlServices services, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_proxy(std::make_shared<ConnectionControlProxy>(this))
{
    setObjectName(QStringLiteral("connectionControlVC"));
    setTitle(QStringLiteral("Connection control"));
}

// Detaches the dialer, so nothing it reports later reaches the destroyed screen.
connectionControlVC::~connectionControlVC()
{
    endWork();
}

void connectionControlVC::loadView()
{
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("image"));
    m_image->setAlignment(Qt::AlignCenter);

    m_label = new QLabel(QStringLiteral("Satellite data link"), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);

    m_controlButton = new QPushButton(this);
    m_controlButton->setObjectName(QStringLiteral("controlButton"));
    connect(m_controlButton, &QPushButton::clicked, this, &connectionControlVC::buttonPressed);

    m_statusTextView = new StatusLogView(this);
    m_statusTextView->setObjectName(QStringLiteral("statusTextView"));
    m_statusTextView->setAccessibleName(QStringLiteral("Connection log"));

    // Tablet widgets get absolute frames, redone on each resize and on each button change; the
    // phone uses a vertical layout.
    if (m_services.isTablet) {
        layoutForTablet();
        return;
    }
    // The tablet's frames give the picture and the button their heights; fixed
    // ones here would push them over their neighbours there.
    m_image->setFixedHeight(pictureSide + 8);
    // Room for the two-line titles such as downTitle.
    m_controlButton->setMinimumHeight(56);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_image);
    layout->addWidget(m_label);
    layout->addWidget(m_controlButton);
    layout->addWidget(m_statusTextView, 1);
}

void connectionControlVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (isViewLoaded() && m_services.isTablet)
        layoutForTablet();
}

// The popover's frames (400 x 500): the log sits at x 12, y 173, 375 x 310,
// under a 50-point button. A title that needs more height pushes the log
// down rather than running under it.
void connectionControlVC::layoutForTablet()
{
    const int width = 375;
    m_image->setGeometry(12, 0, width, pictureSide + 2);
    m_label->setGeometry(12, 98, width, 20);
    // With a 50-pixel button the button spans y 120 to 169. A taller size hint for a two-line
    // title grows it downward.
    const int buttonHeight = std::max(50, m_controlButton->sizeHint().height());
    m_controlButton->setGeometry(12, 120, width, buttonHeight);
    // QRect::bottom() is top + height - 1, hence the +1, followed by a 3-pixel gap. For a 50-pixel
    // button, 169 + 1 + 3 gives 173.
    const int logTop = m_controlButton->geometry().bottom() + 1 + 3;
    // In a 500-high popover, 500 - 173 - 12 = 315, which is clamped to 310. A view too short for
    // the log gives it height 0 rather than a negative one.
    m_statusTextView->setGeometry(12, logTop, width, std::clamp(height() - logTop - 12, 0, 310));
}

void connectionControlVC::viewDidLoad()
{
    m_statusTextView->clearLog();
    // The first press asks for the state; nothing is sent before it.
    m_controlState = notAsked;
    setPicture(questionMark);
    setButton(QStringLiteral("Press here for connection state"), true);
}

std::shared_ptr<DialerCommander> connectionControlVC::commander() const
{
    return m_proxy;
}

bool connectionControlVC::isCancelled() const
{
    // True from endWork onward, since the proxy is never replaced.
    return m_proxy->isCancelled();
}

void connectionControlVC::setPicture(const QString &name)
{
    m_pictureName = name;
    // A resource that cannot be loaded gives a null pixmap and an empty picture, while the
    // accessible name is still set.
    const QPixmap picture(m_services.dialerSetup.bundle.pathForResource(name));
    m_image->setPixmap(picture);
    m_image->setAccessibleName(meaningOf(name));
}

void connectionControlVC::setButton(const QString &title, bool enabled)
{
    m_controlButton->setText(title);
    // Newlines become spaces, so a screen reader says "Connection is DOWN Tap to connect" as one
    // phrase.
    m_controlButton->setAccessibleName(QString(title).replace(u'\n', u' '));
    m_controlButton->setEnabled(enabled);
    // A new title can change the button's height, which moves the log beneath it.
    if (m_services.isTablet)
        layoutForTablet();
}

void connectionControlVC::show(const Appearance &appearance)
{
    setPicture(appearance.picture);
    setButton(appearance.title, appearance.enabled);
    if (!appearance.line.isEmpty())
        addStringToStatus(appearance.line);
}

// ---- the button ----

void connectionControlVC::buttonPressed()
{
    // After endWork, presses do nothing.
    if (isCancelled())
        return;
    // The widgets are used below, so they are created first if needed.
    loadViewIfNeeded();
    // Disabled until a report shows a new appearance. In the queryPending case it stays disabled
    // until the dialer answers.
    m_controlButton->setEnabled(false);
    // Every press starts a new run: the last one's closing line stays put.
    m_statusTextView->commitClosingLine();
    switch (m_controlState) {
    case notAsked: {
        setButton(QStringLiteral("Getting connection status..."), false);
        // The address is read from the defaults on each press in the notAsked state, under
        // connectionSettings → settings → ipdialno and ipdialport.
        const QVariantMap settings = m_services.dialerSetup.defaults.dictionary(QStringLiteral("connectionSettings"))
                                         .value(QStringLiteral("settings"))
                                         .toMap();
        m_wifiIP = UserDefaults::toString(settings.value(QStringLiteral("ipdialno"))).trimmed();
        m_wifiPort = devicePortNumber(UserDefaults::toInteger(settings.value(QStringLiteral("ipdialport"))));
        // An address that is empty after trimming, or a port of 0, means no query is sent.
        if (!m_wifiIP.isEmpty() && m_wifiPort != 0)
            getConnectionState();
        else
            addStringToStatus(QStringLiteral("unable to connect to device, invalid address or port number"));
        // Logged after the query has already been dispatched, so this line follows "getting
        // connection status".
        addStringToStatus(QStringLiteral("Fetching network connection state"));
        if (m_wifiIP.isEmpty() || m_wifiPort == 0)
            setClosingLine(EndingWords::link(LinkReport::NoDeviceAddress));
        // Set even when no query went out, so later presses only log that the state is pending.
        m_controlState = queryPending;
        return;
    }
    case queryPending:
        addStringToStatus(QStringLiteral("Connection state is pending..."));
        return;
    // State 0 is down, so a press connects.
    case 0:
        setButton(QStringLiteral("Connecting..."), false);
        requestLink(false);
        return;
    // State 2 is up, so a press disconnects.
    case 2:
        setButton(QStringLiteral("Disconnecting..."), false);
        requestLink(true);
        return;
    // Pending, waiting-for-disconnection and error states log a note and query the device again.
    default:
        addStringToStatus(QStringLiteral("Phone is not idle nor connected. Try again later"));
        getConnectionState();
        return;
    }
}

// The state does not change here: the dialer's reports change it.
void connectionControlVC::requestLink(bool shutdown)
{
    // The log is cleared at every link request.
    m_statusTextView->clearLog();
    // Without a dialer (only a state query makes one), nothing is sent.
    if (!m_dialer)
        return;
    // Remembered so connectionToPhoneClosed can tell a failed dial from other closes.
    m_request = shutdown ? LinkRequest::Disconnect : LinkRequest::Connect;
    m_dialer->setShutdownConnection(shutdown);
    // The lambda holds its own shared pointer, so the dialer lives through the call even if
    // endWork resets m_dialer meanwhile.
    GlobalQueue::async([dialer = m_dialer, host = m_wifiIP, port = quint16(m_wifiPort)] { dialer->logon(host, port); });
}

void connectionControlVC::getConnectionState()
{
    if (isCancelled())
        return;
    // A new query: what the last one came to stays where it was said.
    m_statusTextView->commitClosingLine();
    addStringToStatus(QStringLiteral("getting connection status"));
    m_controlState = queryPending;
    // A query cancels any pending link request, so a close during the query is not taken for a
    // failed dial.
    m_request = LinkRequest::None;

    const DialerSetup &setup = m_services.dialerSetup;
    // The profile is read afresh on each query, so a changed connection type takes effect on the
    // next press.
    const DialerProfile profile = setup.profile();
    const QString kind = profile.ipproto.trimmed();
    if (kind == QLatin1String("apx") && m_dialer && m_dialerIsKept) {
        // The access point's dialer serves every query and every link request.
    } else if (kind == QLatin1String("apx") || kind == QLatin1String("at") || kind == QLatin1String("jvx")
               || kind == QLatin1String("kestrel")) {
        // The outgoing dialer gets an empty commander before it is dropped.
        if (m_dialer)
            m_dialer->setCommander({});
        const bool showDiagnostics = m_services.dialerSetup.defaults.boolean(QStringLiteral("showDiagnosticMessages"));
        m_dialer = DialerFactory::make(profile, setup.environment(showDiagnostics)).dialer;
        // Only an apx dialer is kept and reused; at, jvx and kestrel dialers are made again on
        // every query.
        m_dialerIsKept = kind == QLatin1String("apx");
        // When the factory makes no dialer, the query ends silently with the state left at
        // queryPending.
        if (!m_dialer)
            return;
    } else {
        // An unknown type is only logged to the category, not to the screen's log, and the state
        // stays queryPending.
        qCInfo(lcConnectionControl).noquote() << QStringLiteral("unknown connection type %1").arg(kind);
        return;
    }
    // Set on every query, including for a kept apx dialer.
    m_dialer->setCommander(m_proxy);
    GlobalQueue::async(
        [dialer = m_dialer, host = m_wifiIP, port = quint16(m_wifiPort)] { dialer->getStatus(host, port); });
}

// ---- the dialer's reports, on main ----

// What the user now knows of the link, as the log's last word until the next
// query or request.
void connectionControlVC::setClosingLine(const QString &line)
{
    if (isCancelled())
        return;
    // Reports can arrive before the view exists, so the widgets are created first.
    loadViewIfNeeded();
    qCInfo(lcConnectionControl).noquote() << "*" << line;
    m_statusTextView->setClosingLine(line);
}

void connectionControlVC::setStatus(int connectionState, int deviceState, bool hangUpUnconfirmed)
{
    if (isCancelled())
        return;
    // A device state below 1 leaves m_controlState as it was, so appearanceFor weighs the last
    // known state against the missing device.
    m_device = deviceState;
    if (m_device >= 1)
        m_controlState = connectionState;
    // Any report of state answers the pending request.
    m_request = LinkRequest::None;
    const Appearance appearance = appearanceFor(m_controlState, m_device);
    // Any appearance other than Up gives way to the unconfirmed hang-up.
    if (hangUpUnconfirmed && appearance.report != LinkReport::Up) {
        // The device could not confirm the call down, whatever state it last
        // gave: the call may be up. The next press asks it afresh.
        m_controlState = notAsked;
        setPicture(questionMark);
        setButton(QStringLiteral("Press here for connection state"), true);
    } else {
        show(appearance);
    }
    // The closing line is set even when the appearance was overridden, naming the unconfirmed
    // hang-up rather than the state.
    setClosingLine(hangUpUnconfirmed ? EndingWords::unconfirmedHangUp() : EndingWords::link(appearance.report));
}

void connectionControlVC::addStringToStatus(const QString &line)
{
    if (isCancelled())
        return;
    loadViewIfNeeded();
    m_statusTextView->appendStampedLine(line);
}

void connectionControlVC::beginConnectionProcess()
{
    if (isCancelled())
        return;
    m_request = LinkRequest::None;
    // A link to the phone counts as the connection being up (state 2), without waiting for a state
    // report.
    m_controlState = 2;
    show(appearanceFor(m_controlState, m_device));
    setClosingLine(EndingWords::link(LinkReport::Up));
}

void connectionControlVC::connectionToPhoneClosed()
{
    if (isCancelled())
        return;
    // Reads and clears the request in one step, so a second close sees None.
    const LinkRequest request = std::exchange(m_request, LinkRequest::None);
    // Any positive state (pending, up or waiting) now reads as down.
    if (m_controlState > 0) {
        m_controlState = 0;
        show(appearanceFor(m_controlState, m_device));
        addStringToStatus(QStringLiteral("Finished talking with the device"));
        setClosingLine(EndingWords::link(LinkReport::Down));
        return;
    }
    // A "closed" that no link request waits for (during a state query, or a
    // second one after a hang-up already shown) says nothing new.
    if (request != LinkRequest::Connect)
        return;
    // The dial failed: shown as an error until the device has told its state
    // again, which also brings the button back.
    setPicture(noControl);
    setButton(errorTitle, false);
    setClosingLine(EndingWords::link(LinkReport::DidNotComeUp));
    // The state becomes 0 before the query, which moves it on to queryPending in turn.
    m_controlState = 0;
    // Asks the device for its state again, and that answer re-enables the button.
    getConnectionState();
}

// ---- leaving ----

void connectionControlVC::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // On a tablet the popover's dismissal ends the work instead, through didDismissPopover.
    if (!m_services.isTablet)
        endWork();
}

void connectionControlVC::didDismissPopover()
{
    endWork();
}

// Never takes the link down: a link that is up stays up.
void connectionControlVC::endWork()
{
    // Permanent: the screen keeps this proxy, so everything after this is ignored.
    m_proxy->cancel();
    if (m_dialer)
        m_dialer->setCommander({});
    // The dialer is released without being told to disconnect.
    m_dialer.reset();
    m_dialerIsKept = false;
}
