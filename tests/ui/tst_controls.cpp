/*
 * Qt Test cases for the small custom controls: the status log's closing line, which Switch and
 * SegmentedControl signals fire for code or for user input, and Tab leaving a TextView. Each slot
 * builds its control fresh on the stack and drives it through setters, simulated mouse and key
 * input, or the accessibility layer. It then checks the control's state and QSignalSpy counts,
 * with data-driven slots reading their row through QFETCH.
 */
#include "ui/SegmentedControl.h"
#include "ui/StatusLogView.h"
#include "ui/Switch.h"
#include "ui/TextView.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// One way a person, or assistive technology on their behalf, flips a switch.
using Flip = std::function<void(Switch &)>;

// Runs a named action on the switch through its accessibility interface, as a screen reader would.
// A failing QVERIFY here only leaves this helper, so the caller goes on and its own checks then
// report the missing flip.
void accessibleAction(Switch &toggle, const QString &action)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&toggle);
    QVERIFY(node && node->actionInterface());
    QVERIFY(node->actionInterface()->actionNames().contains(action));
    node->actionInterface()->doAction(action);
}

} // namespace

// Registers the std::function alias with the meta-type system so it can be a QTest column and be
// read back by QFETCH; the macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Flip)

class ControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A run's closing line stays the log's last word while the device still
    // talks, and stays put once the next run begins; the view shows exactly
    // what statusText says.
    void statusLogKeepsTheClosingLineLast()
    {
        StatusLogView log;
        // Splits statusText into non-empty lines and keeps what follows the first "] " of each, so
        // "[stamp] asking" becomes "asking". A line with no "] " comes back empty, so the
        // expectations below also show that the closing line carries a stamp.
        const auto texts = [&] {
            QStringList lines = log.statusText().split(u'\n', Qt::SkipEmptyParts);
            for (QString &line : lines)
                line = line.section(QStringLiteral("] "), 1);
            return lines;
        };
        log.appendStampedLine(QStringLiteral("asking"));
        log.setClosingLine(QStringLiteral("The link is up."));
        // Appended after the closing line, yet expected before it: the closing line stays at the
        // end.
        log.appendStampedLine(QStringLiteral("hanging up the device connection"));
        QCOMPARE(texts(), QStringList({"asking", "hanging up the device connection", "The link is up."}));
        // A second closing line replaces the first in place rather than adding a line.
        log.setClosingLine(QStringLiteral("The link is down."));
        QCOMPARE(texts(), QStringList({"asking", "hanging up the device connection", "The link is down."}));
        // Once committed, the closing line is an ordinary line, so the next one goes after it.
        log.commitClosingLine();
        log.appendStampedLine(QStringLiteral("asking again"));
        QCOMPARE(texts(), QStringList({"asking", "hanging up the device connection", "The link is down.", "asking again"}));
        // The view's text lacks the final newline that statusText ends with.
        QCOMPARE(log.toPlainText() + u'\n', log.statusText());
        log.clearLog();
        QVERIFY(log.statusText().isEmpty());
        QVERIFY(log.toPlainText().isEmpty());
    }

    void switchClicksOnlyForTheUser()
    {
        Switch toggle;
        QSignalSpy clicked(&toggle, &Switch::clicked);
        toggle.setOn(true);
        QVERIFY(toggle.isOn());
        QCOMPARE(clicked.count(), 0);
        // QTest::mouseClick aims at the centre of the widget's rect, so the switch gets its
        // natural size first.
        toggle.resize(toggle.sizeHint());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(!toggle.isOn());
        QCOMPARE(clicked.count(), 1);
    }

    // However it is flipped, the switch reports the state it now shows, so the
    // screen stores what the person sees.
    void switchReportsEveryFlipButFromCode_data()
    {
        QTest::addColumn<Flip>("flip");
        QTest::addColumn<bool>("reported");
        QTest::newRow("tap") << Flip([](Switch &s) { QTest::mouseClick(&s, Qt::LeftButton); }) << true;
        QTest::newRow("space key") << Flip([](Switch &s) { QTest::keyClick(&s, Qt::Key_Space); }) << true;
        QTest::newRow("accessible toggle")
            << Flip([](Switch &s) { accessibleAction(s, QAccessibleActionInterface::toggleAction()); }) << true;
        // Inverting from code starts from the same fresh state as the other rows and so also ends
        // on, but emits nothing.
        QTest::newRow("setOn from code") << Flip([](Switch &s) { s.setOn(!s.isOn()); }) << false;
    }

    void switchReportsEveryFlipButFromCode()
    {
        QFETCH(Flip, flip);
        QFETCH(bool, reported);
        Switch toggle;
        toggle.setAccessibleName(QStringLiteral("Use SSL"));
        toggle.resize(toggle.sizeHint());
        toggle.show();
        QSignalSpy changed(&toggle, &Switch::valueChanged);
        flip(toggle);
        // Every row must end on, so a fresh Switch starts off.
        QVERIFY(toggle.isOn());
        if (reported) {
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.first().first().toBool(), true);
        } else {
            QCOMPARE(changed.count(), 0);
        }
    }

    void segmentedControlReportsOnlyUserChanges()
    {
        SegmentedControl control({QStringLiteral("Metric"), QStringLiteral("Imperial")});
        QSignalSpy changed(&control, &SegmentedControl::valueChanged);
        control.setSelectedSegmentIndex(0);
        QCOMPARE(changed.count(), 0);
        // Clicking the segment that is already selected is no change, so no signal.
        control.findChild<QAbstractButton *>(QStringLiteral("segment0"))->click();
        QCOMPARE(changed.count(), 0);
        control.findChild<QAbstractButton *>(QStringLiteral("segment1"))->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(control.selectedSegmentIndex(), 1);
    }

    // A multi-line field is left by Tab and Shift+Tab like any other control,
    // and what was typed stays as typed: no tab character goes in.
    void tabLeavesATextView_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::newRow("Tab") << true;
        QTest::newRow("Shift+Tab") << false;
    }

    void tabLeavesATextView()
    {
        QFETCH(bool, forward);
        QWidget window;
        // Added in this order, the three widgets give the Tab chain subject, body, to.
        auto *layout = new QVBoxLayout(&window);
        auto *subject = new QLineEdit(&window);
        auto *body = new TextView(&window);
        auto *to = new QLineEdit(&window);
        layout->addWidget(subject);
        layout->addWidget(body);
        layout->addWidget(to);
        window.show();
        // QApplication::focusWidget only reports a widget in the active window, so the test waits
        // for activation before setting focus.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        body->setFocus();
        QTest::keyClicks(body, QStringLiteral("Half written"));

        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier.
        QTest::keyClick(body, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);

        QCOMPARE(body->toPlainText(), QStringLiteral("Half written"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(forward ? to : subject));
    }
};

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
