/*
 * Runs the message search screen: a search line, the results table and a bar of four toggles. Each
 * change of the text or of a toggle calls doSearch, which copies the four settings into
 * MessageSearchFields and starts m_search. The search's finished signal lands in showResults,
 * which replaces the list, reloads the table and emits resultsChanged. A toggle's title carries a
 * check mark while its field is searched, and m_settings, m_buttons and the two name lists are all
 * indexed by Field.
 */
#include "searchMessageVC.h"

#include "screens/mail/mailFolderCell.h"
#include "screens/mail/theMessageVC.h"
#include "store/FolderRows.h"
#include "store/MailStore.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Toolbar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Put with a space in front of a toggle's title while its field is searched; toggleButton strips
// those two characters off again.
const QString checkMark = QStringLiteral("\u2713");

} // namespace

searchMessageVC::searchMessageVC(MessageViewServices services, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_search(m_services.mailStore.managedObjectContext())
{
    setTitle(QStringLiteral("Search"));
    connect(&m_search, &MessageSearch::finished, this, &searchMessageVC::showResults);
    // The results on screen stay.
    connect(&m_search, &MessageSearch::failed, this,
            [](const QString &reason) { qWarning().noquote() << "search failed:" << reason; });
}

void searchMessageVC::loadView()
{
    m_searchBar = new QLineEdit(this);
    m_searchBar->setObjectName(QStringLiteral("theSearchBar"));
    m_searchBar->setAccessibleName(QStringLiteral("Search"));
    m_searchBar->setPlaceholderText(QStringLiteral("Search"));
    m_searchBar->setClearButtonEnabled(true);
    // Every keystroke, the clear button included, reaches doSearch; an emptied text leaves the
    // last results on screen.
    connect(m_searchBar, &QLineEdit::textChanged, this, &searchMessageVC::doSearch);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("searchCancelButton"));
    // Only the keyboard goes: the results stay.
    connect(m_cancelButton, &QPushButton::clicked, m_searchBar, [this] { m_searchBar->clearFocus(); });

    m_tableView = new TableView(TableView::Style::Plain, this);
    m_tableView->setObjectName(QStringLiteral("theTableView"));
    m_tableView->setAccessibleName(QStringLiteral("Messages found"));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    const QStringList names{QStringLiteral("Subject"), QStringLiteral("To"), QStringLiteral("From"),
                            QStringLiteral("Body")};
    const QStringList objectNames{QStringLiteral("subjectButton"), QStringLiteral("toButton"),
                                  QStringLiteral("fromButton"), QStringLiteral("bodyButton")};
    QList<BarButtonItem *> items;
    // field runs from 0 to 3 through the Field values, so names and objectNames must keep the
    // order Subject, To, From, Body.
    for (int field = Subject; field <= Body; ++field) {
        auto *item = new BarButtonItem(checkMark + u' ' + names.at(field), this);
        item->setObjectName(objectNames.at(field));
        // The mark is for the eye; a screen reader hears the state.
        item->setAccessibleName(names.at(field));
        item->setCheckable(true);
        item->setChecked(true);
        connect(item, &BarButtonItem::triggered, this, [this, field] { toggleButton(Field(field)); });
        m_buttons[field] = item;
        items << item;
    }
    m_toolBar = new Toolbar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setItems(items);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 6, 6, 6);
    bar->addWidget(m_searchBar, 1);
    bar->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_tableView, 1);
    layout->addWidget(m_toolBar);
}

void searchMessageVC::toggleButton(Field field)
{
    BarButtonItem *item = m_buttons[field];
    const QString title = item->title();
    // Turning a toggle off drops the first two characters, so "✓ To" becomes "To"; turning it on
    // puts the mark and a space back in front.
    if (m_settings[field]) {
        if (title.startsWith(checkMark))
            item->setTitle(title.mid(2));
        m_settings[field] = false;
    } else {
        item->setTitle(checkMark + u' ' + title);
        m_settings[field] = true;
    }
    item->setChecked(m_settings[field]);
    m_toolBar->setItems(m_toolBar->items()); // the bar shows titles as they were set
    // The current text is searched again with the new settings; an empty text starts nothing.
    doSearch(m_searchBar->text());
}

void searchMessageVC::doSearch(const QString &text)
{
    // Nothing is cleared here: the results of the last search stay in the table.
    if (text.isEmpty())
        return;
    MessageSearchFields fields;
    fields.subject = m_settings[Subject];
    fields.recipients = m_settings[To];
    fields.sender = m_settings[From];
    fields.body = m_settings[Body];
    m_search.start(text, fields);
}

void searchMessageVC::showResults(const QList<Message_qPort> &messages)
{
    m_messages = messages;
    updateTable();
    Q_EMIT resultsChanged();
}

void searchMessageVC::updateTable()
{
    // Before loadView there is no table; results that arrive then are still kept in m_messages.
    if (m_tableView)
        m_tableView->reloadData();
}

int searchMessageVC::numberOfRowsInSection(TableView *, int)
{
    return int(m_messages.size());
}

int searchMessageVC::heightForRow(TableView *, const IndexPath &)
{
    return mailFolderCell::kHeight;
}

// A result reads as the row of its own folder does, from the start of each
// field only.
TableViewCell *searchMessageVC::cellForRow(TableView *table, const IndexPath &indexPath)
{
    // A reused cell of another type casts to null, and a new mailFolderCell is made instead.
    auto *cell = qobject_cast<mailFolderCell *>(table->dequeueReusableCell(mailFolderCell::reuseIdentifier));
    if (!cell)
        cell = new mailFolderCell(m_services.isTablet);
    // value() gives a default message for a row past the end of the list.
    const Message_qPort message = m_messages.value(indexPath.row);
    const int folderIndex = message.mailbox().index();
    // The folder the message is in decides whether the row names its recipients or its sender, as
    // it does on the folder screen.
    const bool withRecipients = mailFolderCell::namesRecipients(folderIndex);
    const std::optional<MessageRow> row = FolderRows::row(message, withRecipients);
    // A result that cannot be read (deleted since the search) shows empty,
    // never the message its reused cell showed before.
    if (!row)
        cell->fill(QString(), QString(), QString(), QString(), false);
    else
        cell->fill(*row, withRecipients, mailFolderCell::showsUnread(row->status, folderIndex));
    return cell;
}

void searchMessageVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    // A row past the end of the results opens nothing.
    if (indexPath.row >= m_messages.size())
        return;
    // Opened without a folder screen: Reply and Forward have nowhere to go.
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new theMessageVC(m_services, m_messages.at(indexPath.row)), true);
}
