/*
 * Implements two printing back ends that share one path: prepare sets the job name, duplex and
 * point margins on a QPrinter, and render lays the HTML out in a QTextDocument and prints it. The
 * dialog service lets the user pick a printer without blocking and renders only when the dialog is
 * accepted. The PDF service renders into its file at once but reports through a zero timer.
 * printOrExplain shows an alert when there is no usable service and otherwise prints, logging any
 * non-empty error.
 */
#include "PrintService.h"

#include "ui/AlertView.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTimer>

#include <memory>

namespace {

constexpr qreal inset = 72;          // points on every side
constexpr qreal maximumWidth = 432;  // points of text

void prepare(QPrinter &printer, const QString &jobName)
{
    printer.setDocName(jobName);
    printer.setDuplex(QPrinter::DuplexLongSide);
    printer.setPageMargins(QMarginsF(inset, inset, inset, inset), QPageLayout::Point);
}

// Lays the page out at the text width and prints every page in the printer's range.
bool render(QPrinter &printer, const QString &html, const PrintService::Resolver &resolver)
{
    QTextDocument document;
    // Only scheme-less relative references reach the resolver. A file whose bytes decode as an
    // image is returned as a QImage, and any other file as UTF-8 text, such as a style sheet. A
    // missing resolver, an empty path or an unopenable file returns an empty QVariant, so that
    // resource is left out.
    document.setResourceProvider([&resolver](const QUrl &url) -> QVariant {
        if (!resolver || !url.scheme().isEmpty() || !url.isRelative())
            return {};
        const QString path = resolver(url.toString(QUrl::FullyDecoded));
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        const QImage image = QImage::fromData(bytes);
        return image.isNull() ? QVariant(QString::fromUtf8(bytes)) : QVariant(image);
    });
    document.setHtml(html);
    const QRectF page = printer.pageLayout().paintRect(QPageLayout::Point);
    // The text width is capped. A paint rect 468 points wide (612 − 2 × 72) gives 432, and a
    // narrower one keeps its own width.
    document.setPageSize(QSizeF(qMin(page.width(), maximumWidth), page.height()));
    // The printer's margins already give the inset, so the document adds none.
    document.setDocumentMargin(0);
    document.print(&printer);
    // Success means only that the printer is not in the Error state after printing.
    return printer.printerState() != QPrinter::Error;
}

} // namespace

bool DialogPrintService::isAvailable() const
{
    return !QPrinterInfo::availablePrinters().isEmpty();
}

void DialogPrintService::print(const QString &jobName, const QString &html, const Resolver &resolver,
                               QWidget *parent, Done done)
{
    // The dialog returns at once, so the printer must outlive this call. The finished lambda holds
    // a shared copy, which keeps the printer alive until the dialog is gone.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    prepare(*printer, jobName);
    auto *dialog = new QPrintDialog(printer.get(), parent);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the connection's context, so the handler goes away with the dialog, which
    // deletes itself on close.
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, html, resolver, done](int result) {
        QString error;
        // A rejected dialog leaves the error empty, so a cancelled dialog is reported like a
        // success.
        if (result == QDialog::Accepted && !render(*printer, html, resolver))
            error = QStringLiteral("the printer reported an error");
        if (done)
            done(error);
    });
    dialog->open();
}

void PdfPrintService::print(const QString &jobName, const QString &html, const Resolver &resolver,
                            QWidget * /*parent*/, Done done)
{
    // The job name is recorded before rendering, so a failed job is still recorded.
    m_lastJobName = jobName;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Every job writes this same output file.
    printer.setOutputFileName(m_outputFile);
    prepare(printer, jobName);
    const QString error = render(printer, html, resolver) ? QString() : QStringLiteral("the PDF could not be written");
    // As a dialog would: the report comes after the call.
    QTimer::singleShot(0, [done, error] {
        if (done)
            done(error);
    });
}

void printOrExplain(PrintService *service, const QString &jobName, const QString &html,
                    const PrintService::Resolver &resolver, QWidget *context)
{
    // A null service is treated like one without printers.
    if (!service || !service->isAvailable()) {
        (new AlertView(QStringLiteral("Printing not supported"), QStringLiteral("Printing is not supported on this device"),
                       nullptr, QStringLiteral("Ok")))
            ->show(context);
        return;
    }
    // done only logs: success and cancellation both arrive as an empty error and stay silent.
    service->print(jobName, html, resolver, context, [](const QString &error) {
        if (!error.isEmpty())
            qWarning().noquote() << QStringLiteral("Printing could not complete because of error: %1").arg(error);
    });
}
