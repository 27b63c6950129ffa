/*
 * Binds three switches and a number field to user-default keys, saving each change as it happens.
 * loadView builds the form and viewDidLoad fills it from the defaults, so loadView must run first.
 * Every switch carries a tag, and switchKey maps that tag to its key, so the single slot
 * switchDidChange serves all three. Every write is followed by synchronize, and both Done and
 * Escape only dismiss the screen.
 */
#include "remoteFetchControlVC.h"

#include "common/UserDefaultKeys.h"
#include "mail/RemoteFetchRequest.h"
#include "platform/UserDefaults.h"
#include "ui/BarButtonItem.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/ViewTag.h"

#include <QFormLayout>

namespace {

// The keys of the switches, by tag.
const QString *switchKey(int tag)
{
    // Tags 0 to 2 are the ones loadView gives to addSwitch. Any other tag has no key, and nothing
    // is stored for it.
    switch (tag) {
    case 0: return &UserDefaultKeys::remoteFetchEnabled;
    case 1: return &UserDefaultKeys::remoteFetchAsyncMode;
    case 2: return &UserDefaultKeys::remoteFetchDebugMode;
    default: return nullptr;
    }
}

} // namespace

remoteFetchControlVC::remoteFetchControlVC(UserDefaults &defaults, QWidget *parent)
    : ViewController(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("remoteFetchControlVC"));
    setTitle(QStringLiteral("Remote Fetch"));
    auto *doneItem = new BarButtonItem(QStringLiteral("Done"));
    // Every value is stored as it changes: Return in the number closes the
    // screen as Done does, with nothing left to lose.
    doneItem->setDefault(true);
    setRightBarButtonItem(doneItem);
    connect(doneItem, &BarButtonItem::triggered, this, &remoteFetchControlVC::done);
}

Switch *remoteFetchControlVC::addSwitch(const QString &objectName, const QString &label, int tag)
{
    auto *control = new Switch(this);
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    control->setObjectName(objectName);
    control->setAccessibleName(label);
    ViewTag::set(control, tag);
    // The switch is captured so the shared slot knows which one changed.
    connect(control, &Switch::valueChanged, this, [this, control] { switchDidChange(control); });
    m_form->addRow(label, control);
    return control;
}

void remoteFetchControlVC::loadView()
{
    m_form = new QFormLayout(this);
    m_remoteFetchEnabled = addSwitch(QStringLiteral("remoteFetchEnabled"), QStringLiteral("Fetch remote mailboxes"), 0);
    m_asyncMode = addSwitch(QStringLiteral("asyncMode"), QStringLiteral("Fetch in the background"), 1);
    m_debugInfo = addSwitch(QStringLiteral("debugInfo"), QStringLiteral("Report fetch details"), 2);
    m_numberToFetch = new TextField(this);
    m_numberToFetch->setObjectName(QStringLiteral("numberToFetch"));
    m_numberToFetch->setAccessibleName(QStringLiteral("Messages to fetch"));
    m_numberToFetch->setInputMethodHints(Qt::ImhDigitsOnly);
    // The label states the range; fetchNumberFromText does the parsing.
    m_form->addRow(QStringLiteral("Messages to fetch (0-255)"), m_numberToFetch);
    // Every edit is taken; the number the text stands for is stored at once.
    m_numberToFetch->setShouldChange([this](TextField::Change &change) {
        // The number is computed from the proposed text, and returning true accepts that text, so
        // the stored value matches what the field shows after the edit.
        m_defaults.set(UserDefaultKeys::fetchNumber, RemoteFetchRequest::fetchNumberFromText(change.proposedText));
        m_defaults.synchronize();
        return true;
    });
}

void remoteFetchControlVC::viewDidLoad()
{
    m_remoteFetchEnabled->setOn(m_defaults.boolean(UserDefaultKeys::remoteFetchEnabled));
    m_asyncMode->setOn(m_defaults.boolean(UserDefaultKeys::remoteFetchAsyncMode));
    m_debugInfo->setOn(m_defaults.boolean(UserDefaultKeys::remoteFetchDebugMode));
    // The field shows the stored integer rather than any earlier text.
    m_numberToFetch->setText(QString::number(m_defaults.integer(UserDefaultKeys::fetchNumber)));
}

void remoteFetchControlVC::switchDidChange(Switch *sender)
{
    if (const QString *key = switchKey(ViewTag::of(sender)))
        m_defaults.set(*key, sender->isOn());
    // Defaults are synchronized even when the tag had no key.
    m_defaults.synchronize();
}

void remoteFetchControlVC::done()
{
    dismissViewController(true);
}

bool remoteFetchControlVC::escapePressed()
{
    // True marks Escape as handled, after the screen has been dismissed.
    done();
    return true;
}
