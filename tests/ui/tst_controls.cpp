#include "ui/SegmentedControl.h"
#include "ui/Switch.h"

#include <QSignalSpy>
#include <QTest>

class ControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchClicksOnlyForTheUser()
    {
        Switch toggle;
        QSignalSpy clicked(&toggle, &Switch::clicked);
        toggle.setOn(true);
        QVERIFY(toggle.isOn());
        QCOMPARE(clicked.count(), 0);
        toggle.resize(toggle.sizeHint());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(!toggle.isOn());
        QCOMPARE(clicked.count(), 1);
    }

    void segmentedControlReportsOnlyUserChanges()
    {
        SegmentedControl control({QStringLiteral("Metric"), QStringLiteral("Imperial")});
        QSignalSpy changed(&control, &SegmentedControl::valueChanged);
        control.setSelectedSegmentIndex(0);
        QCOMPARE(changed.count(), 0);
        control.findChild<QAbstractButton *>(QStringLiteral("segment0"))->click();
        QCOMPARE(changed.count(), 0);
        control.findChild<QAbstractButton *>(QStringLiteral("segment1"))->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(control.selectedSegmentIndex(), 1);
    }
};

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
