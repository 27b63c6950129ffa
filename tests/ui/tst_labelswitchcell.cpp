/*
 * Tests for LabelSwitchViewCell, a row that pairs a label with a Switch. On a user flip the cell
 * either stores the switch's state under the row's key in UserDefaults or reports the change to
 * the row's target. Each case opens its own defaults file in a temporary dir, so nothing carries
 * from one case to the next. The cell is then driven through setData, taps on the switch, the
 * accessibility toggle, resizes and setEditing.
 */
#include "platform/UserDefaults.h"
#include "ui/ElidingLabel.h"
#include "ui/LabelSwitchViewCell.h"
#include "ui/Switch.h"

#include <QAccessible>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records the code of each cell that reports a flip; goneTargetIsNotCalled deletes one before
// tapping and expects no call.
class Target : public QObject, public LabelSwitchTarget
{
public:
    QStringList heard;
    void switchDidChange(LabelSwitchViewCell *cell) override { heard << cell->code(); }
};

// Clicks the middle of the switch widget itself, not of the cell around it.
void tapSwitch(LabelSwitchViewCell &cell)
{
    QTest::mouseClick(cell.value(), Qt::LeftButton, {}, cell.value()->rect().center());
}

} // namespace

class LabelSwitchCellTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tapWritesTheKeyUnlessATargetListens()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        LabelSwitchViewCell cell(defaults);
        QCOMPARE(cell.name(), QStringLiteral("Not set"));
        QVERIFY(cell.value()->isOn());

        cell.setData({QStringLiteral("Use metric units"), false, QStringLiteral("useMetric")});
        QCOMPARE(cell.name(), QStringLiteral("Use metric units"));
        QCOMPARE(cell.code(), QStringLiteral("useMetric"));
        QVERIFY(!cell.value()->isOn());
        // Setting the data is no tap.
        QVERIFY(!defaults.object(QStringLiteral("useMetric")).isValid());
        tapSwitch(cell);
        // The tap flips off to on and stores true; the next tap stores false.
        QCOMPARE(defaults.object(QStringLiteral("useMetric")), QVariant(true));
        tapSwitch(cell);
        QCOMPARE(defaults.object(QStringLiteral("useMetric")), QVariant(false));

        Target target;
        // With a target the tap goes to it instead of the defaults, and the switch still flips,
        // here from on to off.
        cell.setData({QStringLiteral("Wind"), true, QStringLiteral("wind"), &target});
        tapSwitch(cell);
        QCOMPARE(target.heard, QStringList{QStringLiteral("wind")});
        QVERIFY(!defaults.object(QStringLiteral("wind")).isValid());
        QVERIFY(!cell.value()->isOn());
    }

    // A screen reader toggles without a tap; the default follows all the same,
    // and giving the cell to another row writes nothing under the old key.
    void accessibleToggleStoresAndReuseDoesNot()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        LabelSwitchViewCell cell(defaults);
        cell.setData({QStringLiteral("Fetch remote mailboxes"), false, QStringLiteral("remoteFetchEnabled")});
        // The switch's accessible node carries the row's name, so a screen reader announces the
        // row.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(cell.value());
        QVERIFY(node && node->actionInterface());
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Fetch remote mailboxes"));
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(cell.value()->isOn());
        QCOMPARE(defaults.object(QStringLiteral("remoteFetchEnabled")), QVariant(true));

        // Reusing the cell keeps the old key's value and writes nothing under the new key until a
        // flip.
        cell.setData({QStringLiteral("Fetch in the background"), false, QStringLiteral("asyncMode")});
        QCOMPARE(defaults.object(QStringLiteral("remoteFetchEnabled")), QVariant(true));
        QVERIFY(!defaults.object(QStringLiteral("asyncMode")).isValid());
    }

    void goneTargetIsNotCalled()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        LabelSwitchViewCell cell(defaults);
        auto *target = new Target;
        cell.setData({QStringLiteral("Wind"), true, QStringLiteral("wind"), target});
        delete target;
        tapSwitch(cell);
        // A gone target does not make the tap fall back to writing the key.
        QVERIFY(!defaults.object(QStringLiteral("wind")).isValid());
    }

    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("labelX");
        QTest::addColumn<int>("switchX");
        QTest::addColumn<int>("fontSize");
        // Columns are width, label x, switch x and pixel font size. At 320 the label runs 240 - 8
        // - 20 = 212 pixels wide.
        QTest::newRow("phone") << 320 << 20 << 240 << 14;
        // Exactly 500 still gets the narrow layout, switch 80 pixels from the right edge; only the
        // 700 row moves the label to 70, gives it 500 - 8 - 70 = 422 pixels and uses the larger
        // font.
        QTest::newRow("just 500") << 500 << 20 << 420 << 14;
        QTest::newRow("tablet") << 700 << 70 << 500 << 16;
    }

    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, labelX);
        QFETCH(int, switchX);
        QFETCH(int, fontSize);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        LabelSwitchViewCell cell(defaults);
        cell.resize(width, 44);
        cell.show();
        QCOMPARE(cell.label()->x(), labelX);
        // The label reaches to just before the switch.
        QCOMPARE(cell.label()->x() + cell.label()->width() + 8, switchX);
        QCOMPARE(cell.value()->x(), switchX);
        QCOMPARE(cell.label()->font().pixelSize(), fontSize);
    }

    // A very long station name stays inside its row, cut with an ellipsis.
    void aLongNameIsCutWithAnEllipsis()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        LabelSwitchViewCell cell(defaults);
        // 13 copies of a 23-character phrase make a 299-character name, far more than a 320-pixel
        // row can show.
        const QString name = QStringLiteral("Harbour Master Station ").repeated(13);
        cell.setData({name, true, QStringLiteral("long")});
        cell.resize(320, 44);
        cell.show();
        auto *label = qobject_cast<ElidingLabel *>(cell.label());
        QVERIFY(label);
        // text() keeps the whole name; only the shown lines are cut, the last ending in U+2026.
        QCOMPARE(label->text(), name);
        const QStringList lines = label->shownLines();
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QVERIFY(label->geometry().bottom() < cell.height());
    }

    void switchStepsAsideWhileEditing()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        LabelSwitchViewCell cell(defaults);
        cell.resize(320, 44);
        cell.show();
        const int x = cell.value()->x();
        // Outside editing the switch sits 80 pixels from the right edge: 320 - 80 = 240.
        QCOMPARE(x, 320 - 80);
        cell.setEditing(true, true);
        QCOMPARE(cell.value()->x(), x - 25);
        // A second call while editing moves nothing.
        cell.setEditing(true, true);
        cell.resize(330, 44);
        // While editing, the position is not recomputed from the width: after widening to 330 it
        // stays at 240 - 25 = 215.
        QCOMPARE(cell.value()->x(), x - 25);
        cell.setEditing(false, true);
        // Leaving editing lays it out from the current width again: 330 - 80 = 250.
        QCOMPARE(cell.value()->x(), 330 - 80);
    }
};

QTEST_MAIN(LabelSwitchCellTest)
#include "tst_labelswitchcell.moc"
