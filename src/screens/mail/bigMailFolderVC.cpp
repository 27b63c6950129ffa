/*
 * Presents a mailbox's stubs in a plain table whose rows come from m_messages, a copy of the
 * folder's list that updateTable refreshes. Each request to the server goes through sendMessage,
 * and stubs are deleted from the store only after it returns true; a deleted row, Sync and a
 * confirmed Purge all keep that order. A chosen row opens a bigMailSummaryVC, which calls back
 * into sendMessage, deleteStub and updateTable. It is shown in a tracked popover on tablets and
 * presented on phones.
 */
#include "bigMailFolderVC.h"

#include "mail/MessageSize.h"
#include "mail/MessageViewPages.h"
#include "screens/mail/bigMailSummaryVC.h"
#include "store/Context.h"
#include "store/MailStore.h"
#include "store/fromAddress.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"
#include "ui/TableView.h"

#include <QDebug>
#include <QLabel>

namespace {

QString senderOf(const Message_qPort &stub)
{
    const fromAddress sender = stub.fromAddressee();
    return MessageViewPages::senderShown(sender.name(), sender.emailAddress());
}

} // namespace

bigMailFolderVC::bigMailFolderVC(MailScreenServices services, const Mailbox &folder, QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
    , m_services(std::move(services))
    , m_folder(folder)
{
    // A folder with an empty name is titled "Big Mail".
    setTitle(folder.name().isEmpty() ? QStringLiteral("Big Mail") : folder.name());
    m_messages = m_folder.messages();
}

void bigMailFolderVC::viewDidLoad()
{
    tableView()->setObjectName(QStringLiteral("bigMailFolderTable"));
    tableView()->setAccessibleName(QStringLiteral("Messages the server holds back"));
    // The toolbar holding these buttons is shown in viewWillAppear and hidden again in
    // viewWillDisappear.
    auto *sync = new BarButtonItem(QStringLiteral("Sync"), this);
    sync->setObjectName(QStringLiteral("syncButton"));
    connect(sync, &BarButtonItem::triggered, this, &bigMailFolderVC::resyncFolder);
    auto *purge = new BarButtonItem(QStringLiteral("Purge"), this);
    purge->setObjectName(QStringLiteral("purgeButton"));
    connect(purge, &BarButtonItem::triggered, this, &bigMailFolderVC::purgeServer);
    setToolbarItems({sync, purge});
}

void bigMailFolderVC::viewWillAppear(bool animated)
{
    if (NavigationController *navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
}

void bigMailFolderVC::viewWillDisappear(bool animated)
{
    if (NavigationController *navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

void bigMailFolderVC::updateTable()
{
    m_messages = m_folder.messages();
    if (tableView())
        tableView()->reloadData();
}

// ---- Requests to the relay ---------------------------------------------------------

bool bigMailFolderVC::sendMessage(const QString &subject, const QString &text)
{
    // Callers that name no priority get 1.
    return sendMessage(subject, text, 1);
}

// The priority means nothing to a control message; it is kept for callers
// that say which request matters more.
bool bigMailFolderVC::sendMessage(const QString &subject, const QString &text, int /*priority*/)
{
    // An unset callback and a false return both take the alert path. The subject is passed as both
    // the first and the third argument.
    if (m_services.sendControlMessage && m_services.sendControlMessage(subject, text, subject))
        return true;
    (new AlertView(QStringLiteral("Request not queued"),
                   QStringLiteral("The request \"%1\" could not be queued for the server. Nothing was changed.")
                       .arg(text),
                   nullptr, QStringLiteral("Ok")))
        ->show(this);
    return false;
}

void bigMailFolderVC::deleteStub(const Message_qPort &stub)
{
    Context &context = m_services.mailStore.managedObjectContext();
    // If the delete fails, the save is skipped. Either failure is only logged, and the caller goes
    // on.
    if (!context.deleteObject(stub) || !context.save())
        qWarning("saved failed for deleting message");
}

void bigMailFolderVC::emptyFolder()
{
    // deleteStub leaves m_messages alone, so looping over it is unaffected. updateTable then
    // reloads the list from the folder.
    for (const Message_qPort &stub : std::as_const(m_messages))
        deleteStub(stub);
    updateTable();
}

void bigMailFolderVC::resyncFolder()
{
    // When queuing fails, sendMessage has already alerted and nothing local changes.
    if (!sendMessage(QStringLiteral("sync"), QStringLiteral("sync")))
        return;
    (new AlertView(QStringLiteral("Sync Messages"),
                   QStringLiteral("A message has been queued for the server to request the contents of the entire "
                                  "'big mail' folder. This folder will repopulate in the mail retrieve cycle after "
                                  "that."),
                   nullptr, QStringLiteral("Ok")))
        ->show(this);
    // The local stubs are removed only after the request is queued and the alert is up.
    emptyFolder();
}

void bigMailFolderVC::purgeServer()
{
    auto *question = new AlertView(QStringLiteral("Purge Messages"),
                                   QStringLiteral("Do you want to purge contents of the entire 'big mail' folder on "
                                                  "the server?"),
                                   nullptr, QStringLiteral("No"), {QStringLiteral("Yes")});
    // Purging cannot be undone: Return answers "No".
    question->setDefaultButtonIndex(question->cancelButtonIndex());
    connect(question, &AlertView::clickedButtonAtIndex, this, [this](int index) {
        // Only index 1 counts as a yes. Any other answer leaves both the server and the folder as
        // they are.
        if (index == 1 && sendMessage(QStringLiteral("purge"), QStringLiteral("purge")))
            emptyFolder();
    });
    question->show(this);
}

// ---- The table ----------------------------------------------------------------------

int bigMailFolderVC::numberOfRowsInSection(TableView *, int)
{
    // A single section: every row comes from the cached list.
    return int(m_messages.size());
}

TableViewCell *bigMailFolderVC::cellForRow(TableView *table, const IndexPath &indexPath)
{
    static const QString identifier = QStringLiteral("Cell");
    TableViewCell *cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(TableViewCell::Style::Subtitle, identifier);
    // value() gives a default stub for an out-of-range row instead of asserting. A missing size is
    // shown as 0.
    const Message_qPort stub = m_messages.value(indexPath.row);
    cell->textLabel()->setText(stub.subjectLine());
    cell->detailTextLabel()->setText(
        QStringLiteral("From: %1   size: %2").arg(senderOf(stub), MessageSize::text(qint64(stub.messageSize().value_or(0)))));
    return cell;
}

void bigMailFolderVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    if (indexPath.row >= m_messages.size())
        return;
    auto *summary = new bigMailSummaryVC(m_services, this, m_messages.at(indexPath.row));
    if (m_services.isTablet) {
        // Only one popover is open at a time; an open one is dismissed without animation first.
        // Because m_pop is a QPointer, a popover that is already gone reads as null.
        if (m_pop)
            m_pop->dismiss(false);
        // Built before the popover shows it: widgets made inside a shown box
        // would stay hidden.
        summary->loadViewIfNeeded();
        m_pop = new Popover(summary);
        m_pop->setContentSize(QSize(320, 460));
        m_pop->presentFromRect(table->rectForRow(indexPath), table, true);
    } else {
        presentViewController(summary, true);
    }
}

void bigMailFolderVC::commitEditingStyle(TableView *table, TableViewCell::EditingStyle, const IndexPath &indexPath)
{
    if (indexPath.row >= m_messages.size())
        return;
    const Message_qPort stub = m_messages.at(indexPath.row);
    // The request's subject is the message's XID. If it cannot be queued, neither the store nor
    // the table changes.
    if (!sendMessage(stub.XID(), QStringLiteral("delete")))
        return;
    deleteStub(stub);
    // The list and the table lose the row together, so the row count matches the table's during
    // the deletion animation. updateTable then reloads from the folder.
    m_messages.removeAt(indexPath.row);
    table->deleteRows({indexPath}, true);
    updateTable();
}
