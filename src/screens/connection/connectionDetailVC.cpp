/*
 * Edits one connection profile on a working copy of its settings map, taken from the stored
 * settings when the editor is made. setText fills the fields from that copy and locks those the
 * profile lacks; save reads the unlocked fields back, adds the dial number and its override flag,
 * and hands copy and password to the opener's updateSettings before dismissing. Default and Reset
 * swap in another map and refill the fields, and the firewall screen writes its choice into the
 * copy, so nothing reaches storage until Save. setText needs the widgets and loads the view itself
 * if it has not been loaded.
 */
#include "connectionDetailVC.h"

#include "platform/UserDefaults.h"
#include "screens/connection/configureFirewallVC.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

const QString connectionDetailVC::passwordPlaceholder = QStringLiteral("<device default password>");

namespace {

// Keys of the settings map: the address is kept as one dotted string and the port as a decimal
// string, the way save writes them.
const QString addressKey = QStringLiteral("ipdialno");
const QString portKey = QStringLiteral("ipdialport");
const QString dialKey = QStringLiteral("dialno");
const QString overriddenKey = QStringLiteral("dialNumberOverridden");
const QString firewallKey = QStringLiteral("firewallSetting");

// An empty text counts as digits, so a number field can be cleared.
bool isDigits(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The number a field holds; an empty field holds 0.
int numberIn(const TextField *field)
{
    return field->text().toInt();
}

} // namespace

connectionDetailVC::connectionDetailVC(Opener opener, QWidget *parent)
    : ViewController(parent)
    , m_opener(std::move(opener))
    , m_connectionSettings(m_opener.storedSettings ? m_opener.storedSettings() : QVariantMap())
{
    setObjectName(QStringLiteral("connectionDetailVC"));
    setTitle(QStringLiteral("Device"));
    m_saveButton = new BarButtonItem(QStringLiteral("Save"));
    auto *cancel = new BarButtonItem(QStringLiteral("Cancel"));
    connect(m_saveButton, &BarButtonItem::triggered, this, &connectionDetailVC::save);
    connect(cancel, &BarButtonItem::triggered, this, &connectionDetailVC::cancel);
    setLeftBarButtonItem(cancel);
    setRightBarButtonItem(m_saveButton);
}

void connectionDetailVC::setupNumberField(TextField *field, int maximum, const QString &objectName,
                                          const QString &spokenName)
{
    field->setObjectName(objectName);
    field->setAccessibleName(spokenName);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits only, and never more than the part can hold: a value out of
    // range cannot be typed, so it can never be left in the field.
    field->setShouldChange([maximum](TextField::Change &change) {
        const QString &text = change.proposedText;
        // The length check comes first, so an over-long digit string never reaches toLongLong; for
        // a part of 255, "256" is refused by value and "0255" by length, while "010" is let in and
        // later saved as 10.
        return isDigits(text) && text.size() <= QString::number(maximum).size() && text.toLongLong() <= maximum;
    });
}

void connectionDetailVC::loadView()
{
    m_idLabel = new QLabel(this);
    m_idLabel->setObjectName(QStringLiteral("IDLabel"));

    auto *addressRow = new QHBoxLayout;
    for (int part = 0; part < 4; ++part) {
        auto *field = new TextField(this);
        setupNumberField(field, 255, QStringLiteral("IPAddress%1").arg(part + 1),
                         QStringLiteral("Address, part %1 of 4").arg(part + 1));
        m_address[size_t(part)] = field;
        addressRow->addWidget(field);
        if (part < 3)
            addressRow->addWidget(new QLabel(QStringLiteral("."), this));
    }
    m_port = new TextField(this);
    setupNumberField(m_port, 65535, QStringLiteral("IPPort"), QStringLiteral("Port"));

    m_password = new TextField(this);
    m_password->setObjectName(QStringLiteral("DevicePassword"));
    m_password->setAccessibleName(QStringLiteral("Device password"));
    m_password->setSecureTextEntry(true);
    m_password->setPlaceholderText(passwordPlaceholder);

    m_firewallButton = new QPushButton(QStringLiteral("Firewall settings"), this);
    m_firewallButton->setObjectName(QStringLiteral("configureFirewall"));
    // Made in the order they stand in, which is the order Tab takes.
    m_defaultButton = new QPushButton(QStringLiteral("Default"), this);
    m_defaultButton->setObjectName(QStringLiteral("defaultButton"));
    m_resetButton = new QPushButton(QStringLiteral("Reset"), this);
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    connect(m_firewallButton, &QPushButton::clicked, this, &connectionDetailVC::configureFirewall);
    connect(m_resetButton, &QPushButton::clicked, this, &connectionDetailVC::reset);
    connect(m_defaultButton, &QPushButton::clicked, this, &connectionDetailVC::useDefaultSettings);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Address"), addressRow);
    form->addRow(QStringLiteral("Port"), m_port);
    form->addRow(QStringLiteral("Password"), m_password);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_defaultButton);
    buttons->addWidget(m_resetButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_idLabel);
    layout->addLayout(form);
    layout->addWidget(m_firewallButton);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

// setText runs before the password is set because it never touches the password field; the default
// dial number, read from the network configuration's "entries", is what save compares the
// profile's dial number with.
void connectionDetailVC::viewDidLoad()
{
    setText();
    m_defaultDialNumber = UserDefaults::toString(
        m_opener.defaultSettings.value(QStringLiteral("entries")).toMap().value(dialKey));
    if (m_opener.storedPassword)
        m_password->setText(m_opener.storedPassword());
}

void connectionDetailVC::setText()
{
    // setText writes into the widgets, so it makes sure they exist even when called before the
    // screen is shown.
    loadViewIfNeeded();
    const QVariantMap &s = m_connectionSettings;
    m_idLabel->setText(QStringLiteral("ID: %1 (%2)")
                           .arg(UserDefaults::toString(s.value(QStringLiteral("index"))),
                                UserDefaults::toString(s.value(QStringLiteral("ipproto")))));

    const QStringList parts = UserDefaults::toString(s.value(addressKey)).split(u'.');
    // An address is used only when present and split into exactly four parts: "10.0.0" gives
    // three, so all four fields show empty and read-only.
    const bool usable = s.contains(addressKey) && parts.size() == 4;
    for (int part = 0; part < 4; ++part) {
        TextField *field = m_address[size_t(part)];
        field->setText(usable ? parts[part].trimmed() : QString());
        field->setReadOnly(!usable);
    }
    const bool hasPort = s.contains(portKey);
    m_port->setText(hasPort ? UserDefaults::toString(s.value(portKey)).trimmed() : QString());
    m_port->setReadOnly(!hasPort);
    // The dial number has no field; it is kept from the settings so save can write it back.
    m_dialNumber = UserDefaults::toString(s.value(dialKey));

    const QString kind = UserDefaults::toString(s.value(QStringLiteral("ipproto"))).toLower();
    // The comparison is on the lowercased "ipproto", so "APX" shows the button too.
    m_firewallButton->setVisible(kind == QLatin1String("apx") || kind == QLatin1String("jvx"));
}

bool connectionDetailVC::addressLocked() const
{
    // All four address fields get the same read-only state in setText, so the first one stands for
    // them.
    return m_address[0]->isReadOnly();
}

void connectionDetailVC::save()
{
    // Numbers are stored as numbers: "010" is kept as "10".
    if (!addressLocked()) {
        QStringList parts;
        for (TextField *field : m_address)
            parts << QString::number(numberIn(field));
        m_connectionSettings.insert(addressKey, parts.join(u'.'));
    }
    if (!m_port->isReadOnly())
        m_connectionSettings.insert(portKey, QString::number(numberIn(m_port)));
    // With no dial number the override flag is left as it was; otherwise it is set when the number
    // differs from the default, ignoring case, and removed when it matches.
    if (!m_dialNumber.isEmpty()) {
        m_connectionSettings.insert(dialKey, m_dialNumber);
        if (m_dialNumber.compare(m_defaultDialNumber, Qt::CaseInsensitive) != 0)
            m_connectionSettings.insert(overriddenKey, true);
        else
            m_connectionSettings.remove(overriddenKey);
    }
    // Any "DevicePassword" entry is dropped from the map, so the password reaches the opener only
    // as its own argument.
    m_connectionSettings.remove(QStringLiteral("DevicePassword"));
    if (m_opener.updateSettings)
        m_opener.updateSettings(m_connectionSettings, m_password->text());
    dismissViewController(true);
}

void connectionDetailVC::cancel()
{
    dismissViewController(true);
}

void connectionDetailVC::useDefaultSettings()
{
    // Only the working copy changes; the cleared password field hands an empty password on Save,
    // which means the device's default.
    m_connectionSettings = m_opener.defaultSettings.value(QStringLiteral("entries")).toMap();
    m_password->clear();
    setText();
}

void connectionDetailVC::reset()
{
    // Re-reads storage, dropping every edit made since the editor opened, including a firewall
    // choice.
    m_connectionSettings = m_opener.storedSettings ? m_opener.storedSettings() : QVariantMap();
    m_password->setText(m_opener.storedPassword ? m_opener.storedPassword() : QString());
    setText();
}

void connectionDetailVC::configureFirewall()
{
    // A profile with no firewall setting yet offers the firewall screen its default.
    const int current = m_connectionSettings.contains(firewallKey)
                            ? int(UserDefaults::toInteger(m_connectionSettings.value(firewallKey)))
                            : configureFirewallVC::defaultSetting;
    // The QPointer makes a choice that arrives after this editor is gone do nothing.
    auto *screen = new configureFirewallVC(current, [self = QPointer<connectionDetailVC>(this)](int setting) {
        if (self)
            self->setFirewallSetting(setting);
    });
    presentViewController(new NavigationController(screen), true);
}

void connectionDetailVC::setFirewallSetting(int setting)
{
    m_connectionSettings.insert(firewallKey, setting);
    // The extended AT device compares this checksum to decide whether its
    // firewall must be set again.
    m_connectionSettings.remove(QStringLiteral("md5checksum"));
    if (m_opener.clearFirewallIsSet)
        m_opener.clearFirewallIsSet();
}
