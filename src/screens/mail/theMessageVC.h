#pragma once

#include "screens/mail/MessageViewServices.h"
#include "store/Message_qPort.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class ActionSheet;
class BarButtonItem;
class Mailbox;
class Toolbar;
class WebView;

// One stored message: a header page (sender, recipients, date, subject) above
// the message page. Links open the message's own attachments (in the viewer,
// or in another application) and its attached messages; the toolbar offers
// the options sheet (Print, Reply, Reply All, Forward), moving to the Trash or
// to another folder, and hiding the header.
//
// Opening an unread message marks it read; nothing else about a message
// changes by looking at it.
class theMessageVC : public ViewController
{
    Q_OBJECT

public:
    theMessageVC(MessageViewServices services, const Message_qPort &message, MessageFolderCommands folder = {},
                 QWidget *parent = nullptr);

    ~theMessageVC() override;

    Message_qPort theMessage() const { return m_message; }
    QString headerHTML() const { return m_headerHTML; }
    WebView *headerView() const { return m_headerView; }
    WebView *bodyView() const { return m_bodyView; }

    // The folder chooser's answer (and the Trash's): the message joins folder
    // unless it is there already; the view (and the chooser above it) leaves.
    void moveMessageToFolder(const Mailbox &folder);

    // Toolbar actions.
    void messageCommands();
    void moveToTrash();
    void moveToFolder();
    void hideHeader();
    // A link in either page, as a click on it.
    void openLink(const QString &href);
    void printMessage();

    void loadView() override;
    void viewWillAppear(bool animated) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeader();
    void showBody();
    void setTheMessage(const Message_qPort &message);
    void runCommand(const QString &title);
    void showAttachedMessage(const QString &subject);
    void handOff(const QString &path, const QString &typeIdentifier);
    QString resolveReference(const QString &reference) const;

    MessageViewServices m_services;
    MessageFolderCommands m_folder;
    Message_qPort m_message;
    QString m_headerHTML;
    // The starts of the bodies, read with the status as the view opens (each
    // read of either walks past the whole subject), until the body is shown.
    EncodedBodies m_bodies;
    // Set when the view goes, so that the body still being prepared stops.
    std::shared_ptr<std::atomic<bool>> m_closed = std::make_shared<std::atomic<bool>>(false);
    bool m_bodyShown = false;

    WebView *m_headerView = nullptr;
    WebView *m_bodyView = nullptr;
    Toolbar *m_toolBar = nullptr;
    BarButtonItem *m_actionButton = nullptr;
    BarButtonItem *m_hideButton = nullptr;
    QPointer<ActionSheet> m_sheet;
};
