/*
 * Builds the dialog about held outgoing mail for a session and routes its two buttons back into
 * that session. The table's data source and delegate are the session's held mail list, so that
 * list handles rows and their deletion. Send and Cancel both end in closeBigMail after setting
 * whether the session continues. The session is held by a QPointer, so once it is gone both
 * buttons do nothing.
 */
#include "bigMailVC.h"

#include "screens/mail/HeldMailList.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "ui/TableView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

bigMailVC::bigMailVC(mailCommanderiPhoneVC *mc, QWidget *parent)
    : ViewController(parent)
    , m_mc(mc)
{
    setTitle(QStringLiteral("Big Mail"));
}

void bigMailVC::loadView()
{
    // Shown in a popover or presented alone, the dialog has no bar above it
    // to carry its title.
    m_heading = new QLabel(QStringLiteral("Outgoing Mail Above Your Size Limit"), this);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setWordWrap(true);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);

    m_description = new QLabel(
        QStringLiteral("These messages are larger than your outgoing size limit and would make this call long and "
                       "costly. Send sends them with the rest of your mail. Cancel ends this session before the call: "
                       "nothing is sent or received, and all your messages stay in the Outbox. Delete a row to leave "
                       "only that message behind."),
        this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);

    m_tableView = new TableView(TableView::Style::Plain, this);
    m_tableView->setObjectName(QStringLiteral("bigMailTable"));
    m_tableView->setAccessibleName(QStringLiteral("Messages held back"));
    // Without a session the table has no source and stays empty.
    if (m_mc) {
        m_tableView->setDataSource(m_mc->heldMailList());
        m_tableView->setDelegate(m_mc->heldMailList());
    }

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // What Cancel ends is the whole session, not only the sending of these.
    m_cancelButton->setAccessibleDescription(QStringLiteral("Ends this session: nothing is sent or received"));
    connect(m_cancelButton, &QPushButton::clicked, this, &bigMailVC::cancel);
    m_sendButton = new QPushButton(QStringLiteral("Send"), this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    connect(m_sendButton, &QPushButton::clicked, this, &bigMailVC::send);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_sendButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_description);
    // The table takes all spare height, leaving the heading, description and buttons at their
    // natural size.
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);
}

void bigMailVC::send()
{
    if (!m_mc)
        return;
    mailCommanderiPhoneVC *mc = m_mc;
    // Send runs concatenateBigMailFiles and logs a diagnostic. It sets the continue flag to true
    // before closeBigMail.
    mc->concatenateBigMailFiles();
    mc->addDiagnostic(QStringLiteral("continuing after processing big mail"));
    mc->setContinue(true);
    mc->closeBigMail();
}

void bigMailVC::cancel()
{
    if (!m_mc)
        return;
    mailCommanderiPhoneVC *mc = m_mc;
    mc->addStringToStatus(QStringLiteral("canceling sending of mail..."));
    // Cancel reports its status first, then runs removeBigFiles. It sets the continue flag to
    // false before closeBigMail.
    mc->removeBigFiles();
    // The session shows "Done" once the packing is undone, so closing it
    // then never waits for the undo.
    mc->setContinue(false);
    mc->closeBigMail();
}
