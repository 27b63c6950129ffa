#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/myPickerTextField.h"
#include "ui/myPickerViewCell.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Widths are written in units of the font so the table holds on any font.
struct Metrics
{
    explicit Metrics(const QFont &font)
        : fm(font)
    {
    }
    QFontMetrics fm;
    int lh() const { return fm.ascent() + fm.descent() + 1; }
    int marginY() const { return int(std::floor(lh() / 1.75)); }
    int tokenWidth(const QString &label) const { return fm.horizontalAdvance(label) + 16; }
    int height(int lines) const { return 2 * marginY() + lh() * lines + 12 * (lines - 1); }
};

struct Host
{
    Host()
    {
        window.resize(400, 300);
        field = new myPickerTextField(&window);
        QFont font = field->font();
        font.setPointSize(14);
        field->setFont(font);
        window.show();
    }
    // The keyboard goes to the field, as in an active window.
    bool giveFocus()
    {
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        field->setFocus();
        return field->hasFocus();
    }
    QWidget window;
    myPickerTextField *field;
};

QStringList labels(const myPickerTextField *field)
{
    QStringList shown;
    for (const myPickerViewCell *cell : field->cellViews())
        shown << cell->label();
    return shown;
}

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class TokenFieldTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row: tokens (labels), the field's width as the room the tokens
    // need plus extra points, and the rows the layout must use. marginLeft
    // and marginRight are 8 (no side views).
    void layoutRows_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("widthRule");
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lastTokenRow");

        const QStringList two{QStringLiteral("Ann"), QStringLiteral("Bob Stone")};
        // The first label is wide enough that the rest of a row it leaves is above 50.
        const QStringList wideFirst{QStringLiteral("Bob Stone Sailor"), QStringLiteral("Ann")};
        // Room for both tokens and exactly 50 for typing: one row.
        QTest::newRow("typing area keeps its row at 50") << two << "all" << 50 << 1 << 0;
        // One point less: the typing area moves to a new row.
        QTest::newRow("typing area moves below 50") << two << "all" << 49 << 2 << 0;
        // The second token needs its width + marginRight below the field's
        // width; exactly equal starts a new row.
        QTest::newRow("token exactly at the edge wraps") << wideFirst << "first+second" << 0 << 2 << 1;
        QTest::newRow("token one point inside stays") << wideFirst << "first+second" << 1 << 2 << 0;
        // A token wider than a whole row stays on the first row, shortened
        // to it; the typing area goes below.
        QTest::newRow("too wide for a whole row") << QStringList{QString(60, u'W')} << "narrow" << 0 << 2 << 0;
        // After another token it starts a row of its own.
        QTest::newRow("too wide after a token")
            << QStringList{QStringLiteral("Ann"), QString(60, u'W')} << "narrow" << 0 << 3 << 1;
        QTest::newRow("no tokens") << QStringList{} << "fixed" << 320 << 1 << -1;
    }

    void layoutRows()
    {
        QFETCH(QStringList, labels);
        QFETCH(QString, widthRule);
        QFETCH(int, extra);
        QFETCH(int, lines);
        QFETCH(int, lastTokenRow);

        Host host;
        const Metrics m(host.field->font());
        const int gap = 8;
        int width = extra;
        if (widthRule == u"all") {
            width = 8 + 8;
            for (const QString &label : labels)
                width += m.tokenWidth(label) + gap;
            width += extra;
        } else if (widthRule == u"first+second") {
            width = 8 + m.tokenWidth(labels[0]) + gap + m.tokenWidth(labels[1]) + 8 + extra;
        } else if (widthRule == u"narrow") {
            width = 100;
        }
        host.field->resize(width, 10);
        for (const QString &label : labels)
            host.field->addCellWithText(label, label);
        QCOMPARE(host.field->sizeThatFits(width).height(), m.height(lines));
        QCOMPARE(host.field->lineCount(), lines);
        QCOMPARE(host.field->heightWithLines(lines), m.height(lines));
        if (lastTokenRow >= 0)
            QCOMPARE(host.field->cellViews().last()->y() + 3, m.marginY() + lastTokenRow * (m.lh() + 12));
        // Tokens sit 3 points above their row's text line, rows lh + 12 apart.
        for (myPickerViewCell *cell : host.field->cellViews()) {
            QCOMPARE((cell->y() + 3 - m.marginY()) % (m.lh() + 12), 0);
            QCOMPARE(cell->height(), m.fm.height() + 6);
        }
    }

    // A token is as wide as its label needs, up to the free width of its
    // row (after the title, before the button), whatever the field's width:
    // a long address is cut only where the field itself ends.
    void tokenTakesTheFreeWidthOfItsRow_data()
    {
        QTest::addColumn<int>("fieldWidth");
        QTest::addColumn<bool>("withButton");
        QTest::newRow("phone") << 320 << true;
        QTest::newRow("tablet") << 1024 << true;
        QTest::newRow("no button") << 1024 << false;
    }

    void tokenTakesTheFreeWidthOfItsRow()
    {
        QFETCH(int, fieldWidth);
        QFETCH(bool, withButton);
        Host host;
        const Metrics m(host.field->font());
        host.window.resize(fieldWidth + 20, 300);
        auto *title = new QLabel(QStringLiteral("To:"));
        title->adjustSize();
        host.field->setLeftView(title);
        if (withButton)
            host.field->setRightView(new QLabel(QStringLiteral("+")));
        host.field->resize(fieldWidth, 10);
        const int marginLeft = title->width() + 12;
        const int marginRight = withButton ? 8 + 38 : 8;
        const int freeWidth = fieldWidth - marginLeft - marginRight;

        const QString address = QStringLiteral("marta@marina.example.org");
        const QString endless = QString(200, u'M');
        host.field->addCellWithText(address, 1);
        host.field->addCellWithText(endless, 2);
        host.field->addCellWithText(QStringLiteral("Ann"), 3);
        myPickerViewCell *first = host.field->cellViews().at(0);
        myPickerViewCell *wide = host.field->cellViews().at(1);
        myPickerViewCell *last = host.field->cellViews().at(2);

        // The address fits the title's row whole and stays on it.
        QCOMPARE(first->width(), std::min(m.tokenWidth(address), freeWidth));
        QCOMPARE(first->pos(), QPoint(marginLeft, m.marginY() - 3));
        // The endless label takes a row of its own, all of its free width.
        QCOMPARE(wide->x(), marginLeft);
        QCOMPARE(wide->width(), freeWidth);
        QVERIFY(wide->y() > first->y());
        QCOMPARE(last->width(), m.tokenWidth(QStringLiteral("Ann")));
        QVERIFY(last->y() > wide->y());
        for (myPickerViewCell *cell : host.field->cellViews())
            QVERIFY(cell->geometry().right() < fieldWidth - marginRight + 1);
        QCOMPARE(title->pos(), QPoint(8, m.marginY()));
    }

    void zeroWidthLaysOutNothing()
    {
        Host host;
        host.field->resize(0, 0);
        for (int i = 0; i < 5; ++i)
            host.field->addCellWithText(QStringLiteral("Recipient %1").arg(i), i);
        QCOMPARE(host.field->lineCount(), 1);
        QCOMPARE(host.field->cursorOrigin(), QPoint(8, host.field->marginY()));
    }

    void resizeIsReportedOnlyForARealChangeFromANonZeroHeight()
    {
        Host host;
        host.field->resize(380, 0);
        QSignalSpy resized(host.field, &myPickerTextField::didResize);
        host.field->addCellWithText(QStringLiteral("first@example.net"), 1);
        QCOMPARE(resized.count(), 0); // the height was 0
        QCOMPARE(host.field->lineCount(), 1);
        host.field->resize(380, host.field->heightWithLines(1));
        host.field->setText(QStringLiteral(" "));
        QCOMPARE(resized.count(), 0); // no change
        for (int i = 0; i < 6; ++i)
            host.field->addCellWithText(QStringLiteral("someone%1@example.net").arg(i), i);
        QVERIFY(resized.count() >= 1);
        QCOMPARE(host.field->height(), host.field->heightWithLines(host.field->lineCount()));
    }

    // Keys on a field holding tokens, and what the field shows after them.
    void editingRules_data()
    {
        QTest::addColumn<int>("tokens");
        // "B" backspace, "D" delete, "L" left, "R" right, other characters typed
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept"); // the tokens left, by their first positions
        QTest::addColumn<int>("selected"); // first position of the selected token, -1 none
        QTest::addColumn<bool>("hasText");

        QTest::newRow("tokens and nothing typed") << 3 << "" << " " << "012" << -1 << false;
        QTest::newRow("typing after tokens") << 2 << "a" << " a" << "01" << -1 << true;
        QTest::newRow("backspace selects the last") << 3 << "B" << "`" << "012" << 2 << false;
        QTest::newRow("second backspace removes it") << 3 << "BB" << " " << "01" << -1 << false;
        QTest::newRow("a further backspace selects the next") << 3 << "BBB" << "`" << "01" << 1 << false;
        QTest::newRow("last token removed empties") << 1 << "BB" << "" << "" << -1 << false;
        QTest::newRow("delete key acts the same") << 2 << "DD" << " " << "0" << -1 << false;
        QTest::newRow("typing replaces the selected") << 2 << "Bx" << " x" << "0" << -1 << true;
        QTest::newRow("typed text is deleted first") << 2 << "abB" << " a" << "01" << -1 << true;
        QTest::newRow("no tokens, backspace does nothing") << 0 << "B" << "" << "" << -1 << false;
        // Left and Right walk the tokens while nothing is typed.
        QTest::newRow("left selects the last") << 3 << "L" << "`" << "012" << 2 << false;
        QTest::newRow("left walks back") << 3 << "LL" << "`" << "012" << 1 << false;
        QTest::newRow("left stops at the first") << 3 << "LLLLL" << "`" << "012" << 0 << false;
        QTest::newRow("right walks on") << 3 << "LLLR" << "`" << "012" << 1 << false;
        QTest::newRow("right from the last goes back to typing") << 3 << "LR" << " " << "012" << -1 << false;
        QTest::newRow("right with nothing selected stays") << 2 << "R" << " " << "01" << -1 << false;
        QTest::newRow("backspace after backspace and left") << 3 << "BLB" << " " << "02" << -1 << false;
        QTest::newRow("backspace removes a token walked to") << 3 << "LLB" << " " << "02" << -1 << false;
        QTest::newRow("delete removes the first") << 3 << "LLLD" << " " << "12" << -1 << false;
        QTest::newRow("typing replaces a token walked to") << 3 << "LLx" << " x" << "02" << -1 << true;
        QTest::newRow("left walks the rest after a removal") << 3 << "LLBL" << "`" << "02" << 2 << false;
        QTest::newRow("left in typed text moves the cursor") << 2 << "abL" << " ab" << "01" << -1 << true;
        QTest::newRow("left typed after it") << 2 << "abLc" << " acb" << "01" << -1 << true;
        QTest::newRow("no tokens, left does nothing") << 0 << "L" << "" << "" << -1 << false;
    }

    void editingRules()
    {
        QFETCH(int, tokens);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(int, selected);
        QFETCH(bool, hasText);

        Host host;
        host.field->resize(300, 40);
        for (int i = 0; i < tokens; ++i)
            host.field->addCellWithText(QStringLiteral("t%1").arg(i), i);
        QList<myPickerViewCell *> cells = host.field->cellViews();
        QSignalSpy removed(host.field, &myPickerTextField::didRemoveCellAtIndex);
        QVERIFY(host.giveFocus());
        for (QChar key : keys) {
            if (key == u'B')
                QTest::keyClick(host.field, Qt::Key_Backspace);
            else if (key == u'D')
                QTest::keyClick(host.field, Qt::Key_Delete);
            else if (key == u'L')
                QTest::keyClick(host.field, Qt::Key_Left);
            else if (key == u'R')
                QTest::keyClick(host.field, Qt::Key_Right);
            else
                QTest::keyClicks(host.field, QString(key));
        }
        QCOMPARE(host.field->text(), text);
        QCOMPARE(host.field->hasText(), hasText);
        QVERIFY(host.field->hasFocus());
        if (selected < 0) {
            QVERIFY(!host.field->selectedCell());
        } else {
            QCOMPARE(host.field->selectedCell(), cells.at(selected));
            QVERIFY(cells.at(selected)->isSelected());
        }
        QVariantList expected;
        for (QChar position : kept)
            expected << position.digitValue();
        QCOMPARE(host.field->cells(), expected);
        // Only the selected token shows as selected.
        for (myPickerViewCell *cell : host.field->cellViews())
            QCOMPARE(cell->isSelected(), cell == host.field->selectedCell());
        // Every token that went was reported, so that its owner knows.
        QCOMPARE(removed.count(), tokens - kept.size());
    }

    void tokenChangesAreReported()
    {
        Host host;
        host.field->resize(300, 40);
        QSignalSpy added(host.field, &myPickerTextField::didAddCellAtIndex);
        QSignalSpy removed(host.field, &myPickerTextField::didRemoveCellAtIndex);
        host.field->addCellWithText(QStringLiteral("a"), 1);
        host.field->addCellWithText(QStringLiteral("b"), 2);
        QCOMPARE(added.count(), 2);
        QCOMPARE(added.at(1).at(0).toInt(), 1);
        host.field->removeCell(host.field->cellViews().at(0));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toInt(), 0);
        // A token the field does not hold changes nothing.
        host.field->removeCell(nullptr);
        QCOMPARE(removed.count(), 1);
        host.field->removeAllCells();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(host.field->text(), QString());
    }

    void clearingTheSelectionKeepsTypedText()
    {
        Host host;
        host.field->resize(300, 40);
        host.field->addCellWithText(QStringLiteral("a"), 1);
        host.field->setFocus();
        QTest::keyClicks(host.field, QStringLiteral("ann"));
        host.field->setSelectedCell(nullptr);
        QCOMPARE(host.field->typedText(), QStringLiteral("ann"));
    }

    // An attachment token: a press held for the interval offers Delete once;
    // Delete removes the token and reports its object, Cancel keeps it.
    void longPressOffersDelete_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("remaining");
        QTest::newRow("delete") << "Delete" << 1;
        QTest::newRow("cancel") << "Cancel" << 2;
    }

    void longPressOffersDelete()
    {
        QFETCH(QString, answer);
        QFETCH(int, remaining);

        Host host;
        host.field->resize(300, 40);
        host.field->setAcceptsTyping(false);
        host.field->setLongPressInterval(1);
        host.field->addCellWithText(QStringLiteral("a.pdf"), QStringLiteral("/x/a.pdf"), true);
        host.field->addCellWithText(QStringLiteral("b.pdf"), QStringLiteral("/x/b.pdf"), true);
        QSignalSpy deleted(host.field, &myPickerTextField::cellDeleted);
        myPickerViewCell *pressed = host.field->cellViews().at(0);
        QTest::mousePress(pressed, Qt::LeftButton);
        QVERIFY(pressed->isSelected());
        QVERIFY(!host.field->hasFocus()); // attachments take no typing
        UiProbe probe(&host.window);
        QTRY_VERIFY_WITH_TIMEOUT(probe.alert(), 30000);
        QCOMPARE(probe.alert()->title(), QStringLiteral("Attachment actions"));
        QCOMPARE(probe.alert()->message(), QStringLiteral("Deleting an attachment cannot be undone!"));
        QCOMPARE(probe.alert()->buttonTitle(probe.alert()->defaultButtonIndex()), QStringLiteral("Cancel"));
        QVERIFY(pressed->touchRecognized());
        QTest::mouseRelease(pressed, Qt::LeftButton);
        QVERIFY(probe.pressAlertButton(answer));
        QCOMPARE(host.field->cellViews().size(), remaining);
        QVERIFY(!host.field->selectedCell());
        if (answer == u"Delete") {
            QCOMPARE(deleted.count(), 1);
            QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral("/x/a.pdf"));
            QCOMPARE(host.field->cells(), QVariantList{QStringLiteral("/x/b.pdf")});
        } else {
            QCOMPARE(deleted.count(), 0);
            QVERIFY(!pressed->touchRecognized());
            QVERIFY(!pressed->isSelected());
        }
    }

    // A screen reader reads a field by its description: the tokens it holds,
    // though its text is only what is typed (never the marks the field
    // keeps for its state); the value adds what is typed.
    void screenReaderHearsTheTokensHeld()
    {
        Host host;
        host.field->resize(300, 40);
        auto *title = new QLabel(QStringLiteral("To:"));
        title->adjustSize();
        host.field->setLeftView(title);
        QAccessibleInterface *field = accessible(host.field);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("To:"));
        QCOMPARE(field->text(QAccessible::Description), QString());

        host.field->addCellWithText(QStringLiteral("Ann Lee"), 1);
        host.field->addCellWithText(QStringLiteral("bob@example.net"), 2);
        QCOMPARE(field->text(QAccessible::Description), QStringLiteral("Ann Lee, bob@example.net"));
        QCOMPARE(field->textInterface()->characterCount(), 0);

        QVERIFY(host.giveFocus());
        QTest::keyClicks(host.field, QStringLiteral("car"));
        QCOMPARE(field->text(QAccessible::Value), QStringLiteral("Ann Lee, bob@example.net, car"));
        QCOMPARE(field->textInterface()->text(0, 3), QStringLiteral("car"));

        for (int press = 0; press < 5; ++press)
            QTest::keyClick(host.field, Qt::Key_Backspace);
        QCOMPARE(field->text(QAccessible::Description), QStringLiteral("Ann Lee"));
        host.field->removeAllCells();
        QCOMPARE(field->text(QAccessible::Description), QString());
    }

    // The keyboard stays in the field while Left and Right walk the tokens; a
    // screen reader finds it on the token, and in the field again when it
    // comes back to the typing position or the token goes.
    void screenReaderFollowsTheKeyboardOverTheTokens()
    {
        Host host;
        host.field->resize(300, 40);
        for (const char *label : {"Ann", "Bob", "Cy"})
            host.field->addCellWithText(QString::fromLatin1(label), QString::fromLatin1(label));
        const QList<myPickerViewCell *> cells = host.field->cellViews();
        QVERIFY(host.giveFocus());
        QAccessibleInterface *field = accessible(host.field);
        const auto focusedToken = [&]() -> QObject * {
            QAccessibleInterface *child = field->focusChild();
            return child ? child->object() : nullptr;
        };

        QTest::keyClick(host.field, Qt::Key_Left);
        QCOMPARE(focusedToken(), cells.at(2));
        QAccessible::State state = accessible(cells.at(2))->state();
        QVERIFY(state.focusable && state.focused && state.selected);

        QTest::keyClick(host.field, Qt::Key_Left);
        QCOMPARE(focusedToken(), cells.at(1));
        QVERIFY(!accessible(cells.at(2))->state().focused);
        QVERIFY(accessible(cells.at(1))->state().focused);

        QTest::keyClick(host.field, Qt::Key_Right);
        QTest::keyClick(host.field, Qt::Key_Right);
        QVERIFY(focusedToken() != cells.at(2));
        QVERIFY(!accessible(cells.at(2))->state().focused);
        QVERIFY(accessible(host.field)->state().focused);

        QTest::keyClick(host.field, Qt::Key_Left);
        QCOMPARE(focusedToken(), cells.at(2));
        QTest::keyClick(host.field, Qt::Key_Delete);
        QVERIFY(!focusedToken() || focusedToken() == host.field);
        QCOMPARE(labels(host.field), (QStringList{"Ann", "Bob"}));
    }

    // Each token has the actions a screen reader offers: Press selects it,
    // and Remove takes it away where the user may: a recipient at once, as
    // the keys do, an attachment only after the Delete question.
    void tokenActions_data()
    {
        QTest::addColumn<bool>("attachments");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<QStringList>("actions");
        const QString press = QAccessibleActionInterface::pressAction();
        QTest::newRow("recipient") << false << false << QStringList{press, QStringLiteral("Remove")};
        QTest::newRow("attachment of one's own") << true << true << QStringList{press, QStringLiteral("Remove")};
        QTest::newRow("forwarded attachment") << true << false << QStringList{press};
    }

    void tokenActions()
    {
        QFETCH(bool, attachments);
        QFETCH(bool, removable);
        QFETCH(QStringList, actions);

        Host host;
        host.field->resize(300, 40);
        host.field->setAcceptsTyping(!attachments);
        host.field->addCellWithText(QStringLiteral("first"), 1, removable);
        host.field->addCellWithText(QStringLiteral("second"), 2, removable);
        if (!attachments) {
            QVERIFY(host.giveFocus());
            host.field->clearFocus();
            QTest::keyClicks(host.field, QStringLiteral("car"));
        }
        QSignalSpy removed(host.field, &myPickerTextField::didRemoveCellAtIndex);
        QAccessibleActionInterface *first = accessible(host.field->cellViews().at(0))->actionInterface();
        QVERIFY(first);
        QCOMPARE(first->actionNames(), actions);
        for (const QString &action : actions)
            QVERIFY(!first->localizedActionDescription(action).isEmpty());

        if (actions.contains(QStringLiteral("Remove"))) {
            first->doAction(QStringLiteral("Remove"));
            UiProbe probe(&host.window);
            if (attachments) {
                // Nothing goes before the question is answered.
                QVERIFY(probe.alert());
                QCOMPARE(probe.alert()->title(), QStringLiteral("Attachment actions"));
                QCOMPARE(host.field->cells(), (QVariantList{1, 2}));
                QVERIFY(probe.pressAlertButton(QStringLiteral("Delete")));
            } else {
                QVERIFY(!probe.alert());
                // What was typed stays.
                QCOMPARE(host.field->typedText(), QStringLiteral("car"));
            }
            QCOMPARE(host.field->cells(), QVariantList{2});
            QCOMPARE(removed.count(), 1);
            QCOMPARE(removed.at(0).at(0).toInt(), 0);
        }

        myPickerViewCell *last = host.field->cellViews().last();
        accessible(last)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(host.field->selectedCell(), last);
        QVERIFY(accessible(last)->state().selected);
        // A field that takes typing takes the keyboard with the token.
        QCOMPARE(host.field->hasFocus(), !attachments);
    }

    // A token without the recognizer never offers Delete.
    void recipientTokensHaveNoLongPress()
    {
        Host host;
        host.field->resize(300, 40);
        host.field->setLongPressInterval(1);
        host.field->addCellWithText(QStringLiteral("Ann"), 1);
        QVERIFY(!host.field->cellViews().at(0)->hasPressRecognizer());
        QTest::mousePress(host.field->cellViews().at(0), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!UiProbe(&host.window).alert());
        QVERIFY(host.field->cellViews().at(0)->isSelected());
    }
};

QTEST_MAIN(TokenFieldTest)
#include "tst_tokenfield.moc"
