/*
 * Runs one device scan behind a modal screen. The constructor builds the Reports delegate, and
 * viewDidLoad creates the scan with it and starts it. The delegate appends lines to the report,
 * moves the progress bar and passes removals on to the parent. When the scan finishes, Done
 * replaces Cancel as the left button. Either button closes the screen after a short pause; Cancel
 * first stops the scan and asks the parent, if it still exists, to undo the removals. The
 * destructor cancels a scan that is still running.
 */
#include "autoConfigViewController.h"

#include "ui/BarButtonItem.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace {

// The progress bar's range runs from 0 to this value, so the scan's fractions show at
// one-tenth-of-a-percent steps.
constexpr int progressSteps = 1000;
// The pause before Done closes the screen.
constexpr double doneDelay = 0.1;

} // namespace

// The scan's reports, handed on to the screen while it exists.
class autoConfigViewController::Reports : public DeviceScanDelegate
{
public:
    // The delegate is shared with the scan and can outlive the screen; its QPointer turns every
    // later report into a no-op.
    explicit Reports(autoConfigViewController *screen)
        : m_screen(screen)
    {
    }

    void scanDisplayText(const QString &line) override
    {
        if (m_screen)
            m_screen->displayText(line);
    }
    void scanProgress(double progress) override
    {
        // A fraction such as 0.4567 becomes int(456.7), that is 456 of the bar's 1000 steps,
        // truncated rather than rounded.
        if (m_screen)
            m_screen->m_progressView->setValue(int(progress * progressSteps));
    }
    void scanRemoveSetting(const QString &name) override
    {
        // The parent is reached only through the guard, so a parent that is gone, or was never a
        // QObject, hears of no removal.
        if (!m_screen || !m_screen->m_parentGuard)
            return;
        // The parent's answer describes side effects only; the removal itself is the parent's to
        // make.
        const QString change = m_screen->m_parentVC->autoConfigDidRemoveSetting(name);
        // A paragraph of its own, as the scan's verdicts are.
        if (!change.isEmpty())
            m_screen->displayText(change + u'\n');
    }
    // The report stays until the user has read it: it says which profiles
    // left the list.
    void scanFinished() override
    {
        if (m_screen)
            m_screen->showDone();
    }

private:
    QPointer<autoConfigViewController> m_screen;
};

autoConfigViewController::autoConfigViewController(QVariantList connectionSettings, DeviceScan::Settings settings,
                                                   AutoConfigParent *parent, QWidget *widgetParent)
    : ViewController(widgetParent)
    , m_connectionSettings(std::move(connectionSettings))
    , m_settings(std::move(settings))
    , m_parentVC(parent)
    , m_parentGuard(dynamic_cast<QObject *>(parent))
    , m_reports(std::make_shared<Reports>(this))
{
    setObjectName(QStringLiteral("autoConfigViewController"));
    setTitle(QStringLiteral("Device detection"));
    m_cancelButton = new BarButtonItem(QStringLiteral("Cancel"));
    m_doneButton = new BarButtonItem(QStringLiteral("Done"));
    connect(m_cancelButton, &BarButtonItem::triggered, this, &autoConfigViewController::doCancel);
    connect(m_doneButton, &BarButtonItem::triggered, this, &autoConfigViewController::isDone);
    setLeftBarButtonItem(m_cancelButton);
}

autoConfigViewController::~autoConfigViewController()
{
    // Stops a scan still in progress when the screen goes; its remaining reports would be dropped
    // by the delegate anyway.
    if (m_scan)
        m_scan->cancel();
}

void autoConfigViewController::loadView()
{
    m_progressView = new QProgressBar(this);
    m_progressView->setObjectName(QStringLiteral("progressView"));
    m_progressView->setAccessibleName(QStringLiteral("Profiles examined"));
    m_progressView->setRange(0, progressSteps);
    m_progressView->setTextVisible(false);
    m_resultsView = new QPlainTextEdit(this);
    m_resultsView->setObjectName(QStringLiteral("resultsView"));
    m_resultsView->setAccessibleName(QStringLiteral("Detection report"));
    m_resultsView->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_progressView);
    layout->addWidget(m_resultsView, 1);
}

void autoConfigViewController::viewDidLoad()
{
    m_progressView->setValue(0);
    // The scan exists only once the view has loaded, so a screen that is never shown never scans.
    m_scan = DeviceScan::create(m_connectionSettings, m_settings, m_reports);
    m_scan->start();
}

// Once the report is complete, Return closes it: Done takes the focus from
// the report (or from nowhere), never from a control the user went to.
void autoConfigViewController::showDone()
{
    // Done takes Cancel's place as the left item.
    setLeftBarButtonItem(m_doneButton);
    const QWidget *focus = QApplication::focusWidget();
    // The item's widget may be absent or hidden, and focus is then left where it is.
    QWidget *done = m_doneButton->widget();
    if (done && done->isVisible() && (!focus || focus == m_resultsView || !isAncestorOf(focus)))
        done->setFocus(Qt::OtherFocusReason);
}

void autoConfigViewController::displayText(const QString &line)
{
    // The whole text is rebuilt each time, with a newline between lines: "a" then "b" gives
    // "a\nb". A line that already ends in '\n', such as a removal note, leaves a blank line after
    // it.
    QString text = m_resultsView->toPlainText();
    if (!text.isEmpty())
        text += u'\n';
    m_resultsView->setPlainText(text + line);
    QScrollBar *bar = m_resultsView->verticalScrollBar();
    // Keeps the newest line in view.
    bar->setValue(bar->maximum());
}

void autoConfigViewController::doCancel()
{
    if (m_scan)
        m_scan->cancel();
    // The close waits doneDelay (0.1) converted through the settings' timing; a screen destroyed
    // in the meantime is skipped.
    MainQueue::after(m_settings.timing.ms(doneDelay), [screen = QPointer<autoConfigViewController>(this)] {
        if (!screen)
            return;
        // Undo is asked for only while the parent still exists.
        if (screen->m_parentGuard)
            screen->m_parentVC->autoConfigDidCancel();
        screen->closeScreen();
    });
}

void autoConfigViewController::isDone()
{
    // Done only closes the screen; removals reported during the scan stay in effect.
    MainQueue::after(m_settings.timing.ms(doneDelay), [screen = QPointer<autoConfigViewController>(this)] {
        if (screen)
            screen->closeScreen();
    });
}

void autoConfigViewController::closeScreen()
{
    dismissViewController(true);
}
