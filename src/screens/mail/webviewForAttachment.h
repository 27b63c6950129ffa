#pragma once

#include "mail/AttachmentLinkPolicy.h"
#include "screens/mail/MessageViewServices.h"
#include "ui/ViewController.h"

#include <QPointer>

class ActionSheet;
class BarButtonItem;
class WebView;

// One attachment of a message, with Save (a copy into Documents) and Print.
// Pictures show as pictures; text files show as text, never as markup; other
// documents show a page naming the file, since they cannot be rendered here.
// Nothing in the viewer loads anything.
class webviewForAttachment : public ViewController
{
    Q_OBJECT

public:
    webviewForAttachment(MessageViewServices services, AttachmentLinkPolicy::ShowInViewer attachment,
                         QWidget *parent = nullptr);

    WebView *webView() const { return m_webView; }
    QString filePath() const { return m_attachment.path; }

    void save();
    void print();

    void loadView() override;

private:
    void showPage();
    void saveReplacing(bool replace);

    MessageViewServices m_services;
    AttachmentLinkPolicy::ShowInViewer m_attachment;
    WebView *m_webView = nullptr;
    BarButtonItem *m_saveButton = nullptr;
    BarButtonItem *m_printButton = nullptr;
    QPointer<ActionSheet> m_sheet;
};
