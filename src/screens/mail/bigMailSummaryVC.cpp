/*
 * Builds the summary page once in the constructor from a bundled HTML template, the stub and the
 * account name, and loads it into the web view each time the view appears. Retrieve and Delete
 * become requests sent through the folder screen. Once a request is queued, the summary removes
 * the stub, refreshes the folder and closes itself: through the folder's popover when one exists,
 * otherwise by dismissing.
 */
#include "bigMailSummaryVC.h"

#include "mail/MessageViewPages.h"
#include "platform/Bundle.h"
#include "screens/mail/bigMailFolderVC.h"
#include "store/MailStore.h"
#include "ui/Popover.h"
#include "ui/WebView.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

bigMailSummaryVC::bigMailSummaryVC(MailScreenServices services, bigMailFolderVC *folderVC, const Message_qPort &stub,
                                   QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_folderVC(folderVC)
    , m_stub(stub)
{
    setTitle(QStringLiteral("Big Mail"));
    QFile file(m_services.bundle.pathForResource(QStringLiteral("bigMailHeader.html")));
    // A missing or unreadable template is passed on as an empty string.
    const QString templateHtml = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    m_page = MessageViewPages::bigMailSummaryPage(templateHtml, stub, m_services.mailStore.accountName());
}

void bigMailSummaryVC::loadView()
{
    m_webView = new WebView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setAccessibleName(QStringLiteral("Held message"));
    // The page's own style sheet, from the application's resources; nothing else loads.
    m_webView->setResourceResolver([this](const QString &reference) {
        // Any reference with a slash is refused. "style.css" resolves in the bundle, but
        // "css/style.css" gets an empty path.
        return reference.contains(u'/') ? QString() : m_services.bundle.pathForResource(reference);
    });
    // Refused links are only logged.
    connect(m_webView, &WebView::linkRefused, this,
            [](const QString &href) { qDebug().noquote() << QStringLiteral("request is %1").arg(href); });

    auto *retrieveButton = new QPushButton(QStringLiteral("Retrieve"), this);
    retrieveButton->setObjectName(QStringLiteral("retrieveButton"));
    connect(retrieveButton, &QPushButton::clicked, this, &bigMailSummaryVC::retrieve);
    auto *deleteButton = new QPushButton(QStringLiteral("Delete"), this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    connect(deleteButton, &QPushButton::clicked, this, &bigMailSummaryVC::deleteBigMail);
    // In the tablet's popover as on the phone's screen: a way out that is
    // not a tap beside the box, which neither a keyboard nor a newcomer finds.
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &bigMailSummaryVC::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(deleteButton);
    buttons->addWidget(retrieveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_webView, 1);
    layout->addLayout(buttons);
}

void bigMailSummaryVC::viewWillAppear(bool)
{
    m_webView->setPage(m_page);
}

void bigMailSummaryVC::retrieve()
{
    // Retrieve passes priority 2 and Delete passes 1. bigMailFolderVC's sendMessage ignores the
    // value.
    request(QStringLiteral("retrieve"), 2, "unable to send message to retrieve the bigmail message?");
}

void bigMailSummaryVC::deleteBigMail()
{
    request(QStringLiteral("delete"), 1, "unable to send purge message?");
}

// The stub goes only once the relay's request is queued: it is the user's
// only handle on the held message.
void bigMailSummaryVC::request(const QString &text, int priority, const char *cannotQueue)
{
    // If the folder screen is gone, only the warning is logged, and the stub and this view stay.
    const QPointer<bigMailFolderVC> folderVC = m_folderVC;
    if (!folderVC || !folderVC->sendMessage(m_stub.XID(), text, priority)) {
        qWarning("%s", cannotQueue);
        return;
    }
    folderVC->deleteStub(m_stub);
    folderVC->updateTable();
    // The view closes only after the stub is deleted and the table refreshed.
    close();
}

void bigMailSummaryVC::close()
{
    // pop() is set only while a tablet popover exists. Otherwise the presented controller is
    // dismissed.
    if (m_folderVC && m_folderVC->pop())
        m_folderVC->pop()->dismiss(true);
    else
        cancel();
}

void bigMailSummaryVC::cancel()
{
    dismissViewController(true);
}
