/*
 * Shows one attachment file from disk in a WebView, in the form its viewer kind picks, with a
 * toolbar holding Save and, when a print service is available, Print. loadView builds the view,
 * toolbar and layout, then fills the page once through showPage. Save copies the file into
 * Documents through DocumentsCopy; if a file of that name is already there, an action sheet asks
 * first, and its Replace button runs saveReplacing again with replace set. Print hands over the
 * HTML the page holds, so what prints is what showPage put there.
 */
#include "webviewForAttachment.h"

#include "mail/DocumentsCopy.h"
#include "formats/HtmlText.h"
#include "screens/mail/PrintService.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Toolbar.h"
#include "ui/WebView.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The one name the shown picture goes by inside the viewer's document.
const QUrl imageName(QStringLiteral("attachment-image"));

} // namespace

webviewForAttachment::webviewForAttachment(MessageViewServices services,
                                           AttachmentLinkPolicy::ShowInViewer attachment, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_attachment(std::move(attachment))
{
    // The title is the file's name without its folders, e.g. "/tmp/x/report.pdf" gives
    // "report.pdf".
    setTitle(QFileInfo(m_attachment.path).fileName());
}

void webviewForAttachment::loadView()
{
    m_webView = new WebView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setAccessibleName(QStringLiteral("Attachment"));
    m_webView->setFrameShape(QFrame::NoFrame);

    m_saveButton = new BarButtonItem(QStringLiteral("Save"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_saveButton, &BarButtonItem::triggered, this, &webviewForAttachment::save);
    QList<BarButtonItem *> items{m_saveButton};
    // Without a print service, or with one that reports itself unavailable, the toolbar has only
    // Save and m_printButton stays null.
    if (m_services.printService && m_services.printService->isAvailable()) {
        m_printButton = new BarButtonItem(QStringLiteral("Print"), this);
        m_printButton->setObjectName(QStringLiteral("printButton"));
        connect(m_printButton, &BarButtonItem::triggered, this, &webviewForAttachment::print);
        items << m_printButton;
    }
    auto *toolBar = new Toolbar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setItems(items);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView, 1);
    layout->addWidget(toolBar);
    // showPage writes into m_webView, so it must run after the view exists; the page is filled
    // only here.
    showPage();
}

void webviewForAttachment::showPage()
{
    QFile file(m_attachment.path);
    // A file that cannot be opened still gets a page: an empty plain one, after the warning.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("webview attachment load error %1").arg(file.errorString());
        m_webView->setPlainPage(QString());
        return;
    }
    switch (m_attachment.kind) {
    case AttachmentLinkPolicy::ViewerKind::Image: {
        const QImage image = QImage::fromData(file.readAll());
        // A picture that does not decode is only logged; the null image is still registered and
        // the page still built.
        if (image.isNull())
            qWarning().noquote() << QStringLiteral("webview attachment load error %1").arg(QStringLiteral("not a picture"));
        // The picture is registered under imageName, so the img tag below finds it in the
        // document's own resources and nothing is read from a file or the network.
        m_webView->document()->addResource(QTextDocument::ImageResource, imageName, image);
        m_webView->setPage(QStringLiteral("<html><body><img src=\"%1\"></body></html>").arg(imageName.toString()));
        return;
    }
    case AttachmentLinkPolicy::ViewerKind::Text:
        // Received text is shown as the text it is: markup in it stays visible.
        m_webView->setPlainPage(QString::fromUtf8(file.readAll()));
        return;
    case AttachmentLinkPolicy::ViewerKind::Document:
        // Name and size are escaped, so a file name containing markup shows as its characters; the
        // size is formatted for the user's locale.
        m_webView->setPage(QStringLiteral("<html><body><h3>%1</h3><p>%2</p><p>%3</p></body></html>")
                               .arg(HtmlText::escape(QFileInfo(file).fileName()),
                                    HtmlText::escape(QLocale().formattedDataSize(file.size())),
                                    QStringLiteral("This document cannot be shown here. Save it into Documents to "
                                                   "open it with another application.")));
        return;
    }
}

void webviewForAttachment::save()
{
    saveReplacing(false);
}

// The first try passes replace as false, so an existing copy is reported as Exists instead of
// being overwritten; only the sheet's Replace button calls again with true.
void webviewForAttachment::saveReplacing(bool replace)
{
    QString error;
    switch (DocumentsCopy::save(m_attachment.path, m_services.documents(), replace, &error)) {
    case DocumentsCopy::Result::Saved:
        (new AlertView(QStringLiteral("Saved"),
                       QStringLiteral("\"%1\" was copied to Documents.")
                           .arg(QFileInfo(DocumentsCopy::target(m_attachment.path, m_services.documents())).fileName()),
                       nullptr, QStringLiteral("Ok")))
            ->show(this);
        return;
    case DocumentsCopy::Result::Failed:
        qWarning().noquote() << QStringLiteral("file save error is %1").arg(error);
        (new AlertView(QStringLiteral("Save failed"), QStringLiteral("The file could not be saved: %1").arg(error),
                       nullptr, QStringLiteral("Ok")))
            ->show(this);
        return;
    case DocumentsCopy::Result::Exists:
        qDebug("file exists");
        // While a question is still open, another Save press does nothing, so at most one sheet is
        // shown.
        if (m_sheet)
            return;
        m_sheet = new ActionSheet(QStringLiteral("The file already exists, do you want to replace it?"), nullptr,
                                  QStringLiteral("Cancel"), QStringLiteral("Replace"));
        // m_sheet is cleared first so a later Save can ask again; the captured pointer is checked
        // because the sheet may already be gone. Cancel ends with nothing saved.
        connect(m_sheet, &ActionSheet::clickedButtonAtIndex, this, [this, sheet = m_sheet](int index) {
            m_sheet.clear();
            if (sheet && index == sheet->destructiveButtonIndex())
                saveReplacing(true);
        });
        // Off a tablet the sheet always shows in the view; on a tablet it is anchored to Save,
        // falling back to the view when that fails.
        if (!m_services.isTablet || !m_sheet->showFromBarButtonItem(m_saveButton, true))
            m_sheet->showInView(this);
        return;
    }
}

void webviewForAttachment::print()
{
    // The page's HTML is printed under the file's name, so a text file prints as the text page and
    // a document prints as its notice page.
    printOrExplain(m_services.printService.get(), QFileInfo(m_attachment.path).fileName(),
                   m_webView->document()->toHtml(), {}, this);
}
