#pragma once

#include "link/DeviceScan.h"
#include "ui/ViewController.h"

#include <QPointer>

#include <memory>

class BarButtonItem;
class QPlainTextEdit;
class QProgressBar;

// What the detection screen tells the screen that opened it.
class AutoConfigParent
{
public:
    virtual ~AutoConfigParent() = default;
    // The profile of that name did not answer. Returns, in words for the
    // report, what else that changed (the chosen connection type), or an
    // empty text when nothing else changed.
    virtual QString autoConfigDidRemoveSetting(const QString &name) = 0;
    // The user cancelled: every removal of this scan is undone.
    virtual void autoConfigDidCancel() = 0;
};

// The device detection screen: runs one scan of the given profiles as soon as
// it loads, shows its report and progress, and tells its parent which
// profiles to drop. It stores nothing. At the end of the scan a Done button
// waits while the user reads the report. Cancel ends the scan and has the
// parent undo the removals. Presented modally, in a navigation controller of
// its own.
class autoConfigViewController : public ViewController
{
    Q_OBJECT

public:
    autoConfigViewController(QVariantList connectionSettings, DeviceScan::Settings settings, AutoConfigParent *parent,
                             QWidget *widgetParent = nullptr);
    ~autoConfigViewController() override;

    void doCancel();
    void isDone();

    QPlainTextEdit *resultsView() const { return m_resultsView; }
    QProgressBar *progressView() const { return m_progressView; }
    bool isCanceled() const { return m_scan && m_scan->isCanceled(); }

    void loadView() override;
    void viewDidLoad() override;

private:
    class Reports;
    friend class Reports;

    void displayText(const QString &line);
    void showDone();
    void closeScreen();

    QVariantList m_connectionSettings;
    DeviceScan::Settings m_settings;
    AutoConfigParent *m_parentVC;
    QPointer<QObject> m_parentGuard;
    std::shared_ptr<Reports> m_reports;
    std::shared_ptr<DeviceScan> m_scan;

    QPlainTextEdit *m_resultsView = nullptr;
    QProgressBar *m_progressView = nullptr;
    BarButtonItem *m_cancelButton = nullptr;
    BarButtonItem *m_doneButton = nullptr;
};
