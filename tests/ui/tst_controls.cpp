#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

class ControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldChangeSeesEveryUserEdit_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");

        QTest::newRow("typing accepted") << "ab" << 2 << "type c" << true << 2 << 0 << "c" << "abc";
        QTest::newRow("typing refused") << "ab" << 2 << "type c" << false << 2 << 0 << "c" << "ab";
        QTest::newRow("typing in the middle") << "ac" << 1 << "type b" << true << 1 << 0 << "b" << "abc";
        QTest::newRow("typing a letter twice") << "aa" << 1 << "type a" << true << 1 << 0 << "a" << "aaa";
        QTest::newRow("backspace accepted") << "abc" << 3 << "backspace" << true << 2 << 1 << "" << "ab";
        QTest::newRow("backspace in a double letter") << "abbc" << 2 << "backspace" << true << 1 << 1 << "" << "abc";
        QTest::newRow("backspace refused") << "abc" << 3 << "backspace" << false << 2 << 1 << "" << "abc";
        QTest::newRow("paste over all refused") << "old" << -1 << "paste" << false << 0 << 3 << "pasted" << "old";
        QTest::newRow("paste over all accepted") << "old" << -1 << "paste" << true << 0 << 3 << "pasted" << "pasted";
        QTest::newRow("cut refused") << "secret" << -1 << "cut" << false << 0 << 6 << "" << "secret";
    }

    void shouldChangeSeesEveryUserEdit()
    {
        QFETCH(QString, initial);
        QFETCH(int, cursor);
        QFETCH(QString, action);
        QFETCH(bool, accept);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);

        TextField field;
        field.setText(initial);
        if (cursor < 0)
            field.selectAll();
        else
            field.setCursorPosition(cursor);
        QList<TextField::Change> asked;
        field.setShouldChange([&](TextField::Change &change) {
            asked << change;
            return accept;
        });
        QSignalSpy edited(&field, &QLineEdit::textEdited);

        if (action.startsWith(QLatin1String("type ")))
            QTest::keyClicks(&field, action.mid(5));
        else if (action == QLatin1String("backspace"))
            QTest::keyClick(&field, Qt::Key_Backspace);
        else if (action == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
            QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        } else if (action == QLatin1String("cut"))
            QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);

        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].start, start);
        QCOMPARE(asked[0].length, length);
        QCOMPARE(asked[0].replacement, replacement);
        QCOMPARE(field.text(), expected);
        QCOMPARE(edited.count(), accept ? 1 : 0);
    }

    void handlerMayRewriteTheResult()
    {
        TextField field;
        field.setShouldChange([](TextField::Change &change) {
            change.proposedText = change.proposedText.toLower();
            return true;
        });
        QSignalSpy edited(&field, &QLineEdit::textEdited);
        QTest::keyClicks(&field, QStringLiteral("JSmith"));
        QCOMPARE(field.text(), QStringLiteral("jsmith"));
        QCOMPARE(edited.count(), 6);
        QCOMPARE(edited.last().first().toString(), QStringLiteral("jsmith"));
    }

    void programmaticTextIsNeitherVetoedNorAnEdit()
    {
        TextField field;
        int asked = 0;
        field.setShouldChange([&](TextField::Change &) {
            ++asked;
            return false;
        });
        QSignalSpy edited(&field, &QLineEdit::textEdited);
        field.setText(QStringLiteral("Required"));
        QCOMPARE(field.text(), QStringLiteral("Required"));
        field.clear();
        QCOMPARE(field.text(), QString());
        QCOMPARE(asked, 0);
        QCOMPARE(edited.count(), 0);
    }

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
