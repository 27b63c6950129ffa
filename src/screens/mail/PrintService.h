#pragma once

#include <QString>

#include <functional>

class QWidget;

// Prints a page of HTML: a job named after what it prints, duplex on the long
// edge, 72-point margins on every side and at most 432 points of text width.
// The printer is chosen in the platform's print dialog, which offers the page
// range. Nothing blocks: done(error) runs once the job ended, with an empty
// error on success and also when the user cancelled the dialog.
class PrintService
{
public:
    using Done = std::function<void(const QString &error)>;
    // Where a page's relative references (style sheets, pictures) lead; empty refuses.
    using Resolver = std::function<QString(const QString &reference)>;

    virtual ~PrintService() = default;
    virtual bool isAvailable() const = 0;
    virtual void print(const QString &jobName, const QString &html, const Resolver &resolver, QWidget *parent,
                       Done done) = 0;
};

// The platform's printers through its print dialog; available when a printer is installed.
class DialogPrintService : public PrintService
{
public:
    bool isAvailable() const override;
    void print(const QString &jobName, const QString &html, const Resolver &resolver, QWidget *parent,
               Done done) override;
};

// Every job into one PDF file, without a dialog: for a machine without
// printers and for tests.
class PdfPrintService : public PrintService
{
public:
    explicit PdfPrintService(QString outputFile) : m_outputFile(std::move(outputFile)) {}
    bool isAvailable() const override { return true; }
    void print(const QString &jobName, const QString &html, const Resolver &resolver, QWidget *parent,
               Done done) override;
    QString lastJobName() const { return m_lastJobName; }

private:
    QString m_outputFile;
    QString m_lastJobName;
};

// Prints through service, or, where there is no printing, shows the alert
// "Printing not supported" over context. A failed job is logged.
void printOrExplain(PrintService *service, const QString &jobName, const QString &html,
                    const PrintService::Resolver &resolver, QWidget *context);
