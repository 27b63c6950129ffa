#include "theMessageVC.h"

#include "common/MessageStatus.h"
#include "mail/AttachmentLinkPolicy.h"
#include "mail/MessagePage.h"
#include "mail/MessageViewPages.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UrlOpener.h"
#include "screens/mail/PrintService.h"
#include "screens/mail/webviewForAttachment.h"
#include "store/Context.h"
#include "store/MailStore.h"
#include "store/Mailbox.h"
#include "store/attachmentFolder.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Toolbar.h"
#include "ui/WebView.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>
#include <variant>

namespace {

const QString printTitle = QStringLiteral("Print");
const QString replyTitle = QStringLiteral("Reply");
const QString replyAllTitle = QStringLiteral("Reply All");
const QString forwardTitle = QStringLiteral("Forward");
const QString hideTitle = QStringLiteral("Hide");
const QString showTitle = QStringLiteral("Show");

// The header page is only as high as its table: it never scrolls.
constexpr int headerMargin = 8;

QString readResource(const Bundle &bundle, const QString &name)
{
    QFile file(bundle.pathForResource(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// ---- Resources -------------------------------------------------------------------

// Both pages and the viewer resolve references the same way: the message's own
// attachment folder through "../Library/Application Support/", and plain names
// from the application's resources. Nothing else loads.
QString messageViewResource(const MessageViewServices &services, const QString &attachmentFolder,
                            const QString &reference)
{
    if (reference.startsWith(MessagePage::applicationSupportPrefix)) {
        const QString path = MessagePage::localFile(reference, services.applicationSupport());
        return !path.isEmpty() && AttachmentLinkPolicy::isInsideMessageFolder(path, attachmentFolder) ? path
                                                                                                      : QString();
    }
    if (reference.contains(u'/') || reference.contains(u'\\'))
        return {};
    return services.bundle.pathForResource(reference);
}

} // namespace

// ---- The screen ------------------------------------------------------------------

theMessageVC::theMessageVC(MessageViewServices services, const Message_qPort &message, MessageFolderCommands folder,
                           QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_folder(std::move(folder))
{
    setTheMessage(message);
}

theMessageVC::~theMessageVC()
{
    *m_closed = true;
}

void theMessageVC::setTheMessage(const Message_qPort &message)
{
    m_message = message;
    setTitle(MessageViewPages::shownSubject(message, 200));
    const Message_qPort::Opening opening = message.opening(MessageViewPages::shownBodyReadLength());
    m_bodies = opening.bodies;
    // Only unread mail becomes read: the states of outgoing mail (waiting,
    // queued, held, packed) say what the next session does with it.
    if (opening.status == MessageStatus::Unread) {
        if (!message.setStatus(MessageStatus::Read) || !m_services.mailStore.mocSave())
            qWarning() << "could not mark the message read";
    }
    m_headerHTML = MessageViewPages::headerPage(readResource(m_services.bundle, QStringLiteral("headerFormat.html")),
                                                message, m_services.mailStore.accountName());
}

QString theMessageVC::resolveReference(const QString &reference) const
{
    return messageViewResource(m_services, m_message.theAttachmentFolder().filePath(), reference);
}

void theMessageVC::loadView()
{
    const auto makeView = [this](const QString &name, const QString &accessible) {
        auto *view = new WebView(this);
        view->setObjectName(name);
        view->setAccessibleName(accessible);
        view->setResourceResolver([this](const QString &reference) { return resolveReference(reference); });
        const auto link = [this](const QString &href) { openLink(href); };
        view->setSchemeHandler(QStringLiteral("fake"), link);
        view->setSchemeHandler(QStringLiteral("message"), link);
        return view;
    };
    m_headerView = makeView(QStringLiteral("headerView"), QStringLiteral("Message header"));
    m_headerView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_headerView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_headerView->setFrameShape(QFrame::NoFrame);
    connect(m_headerView, &WebView::pageLoaded, this, &theMessageVC::fitHeader);
    m_bodyView = makeView(QStringLiteral("bodyView"), QStringLiteral("Message"));
    m_bodyView->setFrameShape(QFrame::NoFrame);

    m_actionButton = new BarButtonItem(QStringLiteral("Options"), this);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    connect(m_actionButton, &BarButtonItem::triggered, this, &theMessageVC::messageCommands);
    auto *trash = new BarButtonItem(QStringLiteral("Trash"), this);
    trash->setObjectName(QStringLiteral("trashButton"));
    connect(trash, &BarButtonItem::triggered, this, &theMessageVC::moveToTrash);
    m_hideButton = new BarButtonItem(hideTitle, this);
    m_hideButton->setObjectName(QStringLiteral("hideButton"));
    m_hideButton->setAccessibleName(QStringLiteral("Hide Header"));
    connect(m_hideButton, &BarButtonItem::triggered, this, &theMessageVC::hideHeader);
    QList<BarButtonItem *> items{m_actionButton, trash};
    if (m_services.chooseFolder) {
        auto *move = new BarButtonItem(QStringLiteral("Move"), this);
        move->setObjectName(QStringLiteral("moveButton"));
        connect(move, &BarButtonItem::triggered, this, &theMessageVC::moveToFolder);
        items << move;
    }
    items << m_hideButton;
    m_toolBar = new Toolbar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setItems(items);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_headerView);
    layout->addWidget(m_bodyView, 1);
    layout->addWidget(m_toolBar);
}

// As high as the header table laid out at the view's width.
void theMessageVC::fitHeader()
{
    m_headerView->document()->setTextWidth(width());
    m_headerView->setFixedHeight(int(m_headerView->document()->size().height()) + headerMargin);
}

void theMessageVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (m_headerView)
        fitHeader();
}

void theMessageVC::viewWillAppear(bool)
{
    m_headerView->setPage(m_headerHTML);
    // The body is laid out once: coming back from an attachment, it is as it
    // was, where it was.
    if (!m_bodyShown)
        showBody();
    m_bodyShown = true;
}

// Whatever a message holds, its body is cleaned and cut to what a page can
// show off the main thread, and laid out a piece at a time: the first screen
// comes from the start of the page at once, the rest follows.
void theMessageVC::showBody()
{
    m_bodyView->clearPage();
    // The start of each body that can be shown, as the store's bytes, read
    // as the view opened; it is decoded with the rest of the work.
    const EncodedBodies bodies = std::exchange(m_bodies, {});
    const QString styleSheet = readResource(m_services.bundle, QStringLiteral("QPortMessage.css"));
    // The page names its files by the message's folder, also where the
    // message keeps only the "parts" folder of its page's pictures.
    const QString folderName =
        QFileInfo(AttachmentLinkPolicy::messageFolder(m_message.theAttachmentFolder().filePath())).fileName();
    QPointer<WebView> view = m_bodyView;
    GlobalQueue::async([bodies, styleSheet, folderName, view, closed = m_closed] {
        const QString html = EncodedBodies::decoded(bodies.html);
        const QString text = EncodedBodies::decoded(bodies.text);
        const auto toView = [&](std::function<void(WebView &)> step) {
            MainQueue::async([view, closed, step = std::move(step)] {
                if (view && !*closed)
                    step(*view);
            });
        };
        const auto send = [&](const MessageViewPages::ShownBody &body, qsizetype from) {
            for (qsizetype i = from; i < body.pieces.size() && !*closed; ++i) {
                WebView::Piece piece = WebView::parsePiece(body.pieces.at(i), styleSheet + body.styleSheet);
                toView([piece](WebView &shown) { shown.appendPiece(piece); });
            }
        };
        const MessageViewPages::ShownBody start = MessageViewPages::shownStart(html, text, folderName);
        send(start, 0);
        const std::optional<QString> page = MessageViewPages::bodyPage(html, text);
        if (!page) {
            toView([](WebView &shownView) { shownView.endPieces(); });
            return;
        }
        const MessageViewPages::ShownBody whole = MessageViewPages::shownBody(*page, folderName);
        // The start is the whole page's start unless the rest of the page
        // changes how it reads (a style sheet further on): then it goes again.
        qsizetype shown = start.styleSheet == whole.styleSheet ? 0 : -1;
        while (shown >= 0 && shown < start.pieces.size() && shown < whole.pieces.size()
               && start.pieces.at(shown) == whole.pieces.at(shown))
            ++shown;
        if (shown < start.pieces.size()) {
            toView([](WebView &shownView) { shownView.clearPage(); });
            shown = 0;
        }
        send(whole, shown);
        toView([](WebView &shownView) { shownView.endPieces(); });
    });
}

// ---- Links -------------------------------------------------------------------------

void theMessageVC::openLink(const QString &href)
{
    const QString folder = m_message.theAttachmentFolder().filePath();
    const AttachmentLinkPolicy::Action action =
        AttachmentLinkPolicy::decide(href, folder, m_services.applicationSupport());
    if (const auto *attached = std::get_if<AttachmentLinkPolicy::OpenAttachedMessage>(&action)) {
        showAttachedMessage(attached->subject);
    } else if (const auto *shown = std::get_if<AttachmentLinkPolicy::ShowInViewer>(&action)) {
        if (NavigationController *navigation = navigationController())
            navigation->pushViewController(new webviewForAttachment(m_services, *shown), true);
    } else if (const auto *other = std::get_if<AttachmentLinkPolicy::HandOff>(&action)) {
        handOff(other->path, other->typeIdentifier);
    } else {
        qDebug() << "link ignored:" << href;
    }
}

void theMessageVC::showAttachedMessage(const QString &subject)
{
    for (const Message_qPort &attached : m_message.rfcmessages()) {
        if (attached.subjectLine() == subject) {
            if (NavigationController *navigation = navigationController())
                navigation->pushViewController(new theMessageVC(m_services, attached), true);
            return;
        }
    }
}

// The desktop has no menu of applications for one file: its handler for the
// file's type takes it.
void theMessageVC::handOff(const QString &path, const QString &typeIdentifier)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (m_services.urlOpener.open(url)) {
        qDebug().noquote() << QStringLiteral("started to send %1 to %2").arg(path, typeIdentifier);
        qDebug("finished sending");
        return;
    }
    qWarning("can't present the document interaction controller");
    qWarning("ok I give up - public.data didn't work!");
}

// ---- Options -----------------------------------------------------------------------

void theMessageVC::messageCommands()
{
    if (m_sheet)
        return;
    QStringList titles;
    if (m_services.printService && m_services.printService->isAvailable())
        titles << printTitle;
    titles << replyTitle << replyAllTitle << forwardTitle;
    m_sheet = new ActionSheet(QStringLiteral("Message options"), nullptr, QStringLiteral("Cancel"), QString(), titles);
    connect(m_sheet, &ActionSheet::clickedButtonAtIndex, this, [this, sheet = m_sheet](int index) {
        const QString title = sheet ? sheet->buttonTitle(index) : QString();
        m_sheet.clear();
        // The sheet goes first; the command follows a moment later.
        QTimer::singleShot(m_services.timing.ms(0.5), this, [this, title] { runCommand(title); });
    });
    if (!m_services.isTablet || !m_sheet->showFromBarButtonItem(m_actionButton, true))
        m_sheet->showInView(this);
}

void theMessageVC::runCommand(const QString &title)
{
    if (title == printTitle)
        printMessage();
    else if (title == replyTitle && m_folder.reply)
        m_folder.reply(m_message, false);
    else if (title == replyAllTitle && m_folder.reply)
        m_folder.reply(m_message, true);
    else if (title == forwardTitle && m_folder.forward)
        m_folder.forward(m_message);
}

void theMessageVC::printMessage()
{
    const QString markup = MessageViewPages::printMarkup(
        m_headerHTML, MessageViewPages::bodyPage(m_message), readResource(m_services.bundle, QStringLiteral("QPortPrint.css")));
    printOrExplain(m_services.printService.get(), m_message.subjectLine(), markup,
                   [this](const QString &reference) { return resolveReference(reference); }, this);
}

// ---- Moving ------------------------------------------------------------------------

void theMessageVC::moveToTrash()
{
    moveMessageToFolder(m_services.mailStore.fetchMailboxAtIndex(Mailbox::Trash));
}

void theMessageVC::moveToFolder()
{
    if (m_services.chooseFolder)
        m_services.chooseFolder(*this);
}

void theMessageVC::moveMessageToFolder(const Mailbox &folder)
{
    if (folder.isValid() && folder.id() != m_message.mailbox().id()) {
        if (!m_message.setMailbox(folder) || !m_services.mailStore.mocSave())
            qWarning("move error %s", "the store refused the move");
        if (m_folder.updateTable)
            m_folder.updateTable();
    }
    // The chooser, when it is on top, leaves with the view.
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    const QList<ViewController *> stack = navigation->viewControllers();
    const qsizetype here = stack.indexOf(this);
    if (here > 0)
        navigation->popToViewController(stack.at(here - 1), true);
}

void theMessageVC::hideHeader()
{
    const bool hide = m_hideButton->title() == hideTitle;
    m_headerView->setVisible(!hide);
    m_hideButton->setTitle(hide ? showTitle : hideTitle);
    m_hideButton->setAccessibleName(hide ? QStringLiteral("Show Header") : QStringLiteral("Hide Header"));
    m_toolBar->setItems(m_toolBar->items()); // the bar shows titles as they were set
}
