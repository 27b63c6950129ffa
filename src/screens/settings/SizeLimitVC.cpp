/*
 * Runs a screen that edits one size limit kept in the user defaults under a key each subclass
 * passes in. loadView fills the picker from SizeLimitTable and records the value of each selected
 * row, and viewDidLoad selects the row of the stored value. storeValue writes and synchronizes the
 * default, calls the valueWasStored hook, which the inbound screen uses to message the relay, and
 * has the linked account screen reload its rows. Done and Cancel both dismiss the screen, and
 * viewWillDisappear stores any choice that differs from the default.
 */
#include "SizeLimitVC.h"

#include "common/UserDefaultKeys.h"
#include "mail/SizeLimitTable.h"
#include "platform/UserDefaults.h"
#include "screens/settings/accountConfigView.h"
#include "ui/BarButtonItem.h"
#include "ui/PickerView.h"

#include <QLabel>
#include <QVBoxLayout>

SizeLimitVC::SizeLimitVC(SettingsScreenServices services, QString key, const QString &title,
                         const QString &explanation, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_key(std::move(key))
    , m_explanation(explanation)
{
    setTitle(title);
    auto *cancelItem = new BarButtonItem(QStringLiteral("Cancel"));
    auto *doneItem = new BarButtonItem(QStringLiteral("Done"));
    setLeftBarButtonItem(cancelItem);
    setRightBarButtonItem(doneItem);
    connect(cancelItem, &BarButtonItem::triggered, this, &SizeLimitVC::cancel);
    connect(doneItem, &BarButtonItem::triggered, this, &SizeLimitVC::done);
}

void SizeLimitVC::setConfig(accountConfigView *config)
{
    m_config = config;
}

void SizeLimitVC::loadView()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(m_explanation, this);
    label->setObjectName(QStringLiteral("explanation"));
    label->setWordWrap(true);
    m_picker = new PickerView(this);
    m_picker->setObjectName(QStringLiteral("pickerView"));
    m_picker->setAccessibleName(title());
    QStringList titles;
    for (int row = 0; row < SizeLimitTable::pickerRows; ++row)
        titles << QStringLiteral("%1 kB").arg(SizeLimitTable::findValueForRow(row));
    m_picker->setTitles(titles);
    layout->addWidget(label);
    layout->addWidget(m_picker, 1);
    connect(m_picker, &PickerView::didSelectRow, this,
            [this](int row) { m_value = SizeLimitTable::findValueForRow(row); });
}

void SizeLimitVC::viewDidLoad()
{
    // Needs loadView to have run first, because m_picker is made there.
    m_value = int(m_services.defaults.integer(m_key));
    m_picker->selectRow(SizeLimitTable::rowForValue(m_value), false);
}

void SizeLimitVC::storeValue()
{
    m_services.defaults.set(m_key, m_value);
    m_services.defaults.synchronize();
    valueWasStored();
    // m_config is a QPointer, so an account screen that has closed in the meantime is skipped.
    if (m_config)
        m_config->updateTable();
}

void SizeLimitVC::done()
{
    storeValue();
    // By the time the dismissal reaches viewWillDisappear, m_value already equals the stored
    // value, so nothing is stored or sent a second time.
    cancel();
}

void SizeLimitVC::cancel()
{
    dismissViewController(true);
}

// However the screen goes, a changed choice is kept.
void SizeLimitVC::viewWillDisappear(bool)
{
    // A Cancel after picking a new row still stores it. With the value unchanged, nothing is
    // written and the relay gets no message.
    if (m_value != m_services.defaults.integer(m_key))
        storeValue();
}

outboundSizeVC::outboundSizeVC(SettingsScreenServices services, QWidget *parent)
    : SizeLimitVC(std::move(services), UserDefaultKeys::outboundSizeLimit, QStringLiteral("Outbound Size"),
                  QStringLiteral("A message you send that is bigger than this is held back, and you decide "
                                 "whether it goes."),
                  parent)
{
    setObjectName(QStringLiteral("outboundSizeVC"));
}

inboundSizeVC::inboundSizeVC(SettingsScreenServices services, QWidget *parent)
    : SizeLimitVC(std::move(services), UserDefaultKeys::inboundSizeLimit, QStringLiteral("Inbound Size"),
                  QStringLiteral("Mail bigger than this waits on the server; you are sent a summary and decide "
                                 "whether to fetch it."),
                  parent)
{
    setObjectName(QStringLiteral("inboundSizeVC"));
}

void inboundSizeVC::sendInboundSizeControlMessage()
{
    const QString command = QStringLiteral("size %1").arg(value());
    // value() is in kB, so 512 gives "size 512". A false return only logs a warning, and the
    // stored limit stays as it is.
    if (!m_services.sendControlMessage(command, command, QStringLiteral("inboundControlMessage")))
        qWarning("the inbound size limit could not be queued for the relay");
}
