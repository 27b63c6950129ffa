#pragma once

#include "screens/mail/MailScreenServices.h"
#include "store/Message_qPort.h"
#include "ui/ViewController.h"

#include <QPointer>

class WebView;
class bigMailFolderVC;

// The summary of one held message (sender, date, subject, size) with
// Retrieve (the relay sends it with a later session) and Delete (the relay
// discards it). Either removes the stub once the request is queued.
class bigMailSummaryVC : public ViewController
{
    Q_OBJECT

public:
    bigMailSummaryVC(MailScreenServices services, bigMailFolderVC *folderVC, const Message_qPort &stub,
                     QWidget *parent = nullptr);

    WebView *webView() const { return m_webView; }
    QString pageHTML() const { return m_page; }

    void retrieve();
    void deleteBigMail();
    void cancel();

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void request(const QString &text, int priority, const char *cannotQueue);
    void close();

    MailScreenServices m_services;
    QPointer<bigMailFolderVC> m_folderVC;
    Message_qPort m_stub;
    QString m_page;
    WebView *m_webView = nullptr;
};
