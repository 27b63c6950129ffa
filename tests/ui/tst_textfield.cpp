/*
 * Exercises TextField's shouldChange hook, which is asked before a user edit with a Change record
 * (start, length, replacement, proposedText) and may refuse or rewrite it. Data-driven tests cover
 * typing, backspace, paste, cut, drop, input-method commits, undo and redo, through both keys and
 * the context menu. For each of these they check that the handler is asked exactly once and that a
 * refusal leaves the text and undo history as they were, emitting neither textEdited nor
 * textChanged. Other tests check that text set from code bypasses the hook, that the placeholder
 * serves as the accessible description only while the field is empty, and that Return moves focus
 * to the next editable field or the screen's default button.
 */
#include "ui/TextField.h"

#include "ui/BarButtonItem.h"
#include "ui/ViewController.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TextFieldTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A cursor of -1 means select all; start, length and replacement are the Change the handler
    // must see. For example, "abbc" with the cursor at 2 and a backspace deletes index 1, giving
    // start 1, length 1 and the text "abc".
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
        // With everything selected, paste and cut replace the whole text, so the Change spans from
        // 0 to the text's length, e.g. 3 for "old".
        if (cursor < 0)
            field.selectAll();
        else
            field.setCursorPosition(cursor);
        QList<TextField::Change> asked;
        // Captures by reference so every Change asked about is kept, and answers each one with the
        // row's verdict.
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
            // Matches the replacement "pasted" that the paste rows expect.
            QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
            QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        } else if (action == QLatin1String("cut"))
            QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);

        // A single user action asks once, even when it inserts several characters, as a paste
        // does.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].start, start);
        QCOMPARE(asked[0].length, length);
        QCOMPARE(asked[0].replacement, replacement);
        QCOMPARE(field.text(), expected);
        // textEdited is emitted only for an accepted edit, never for a refused one.
        QCOMPARE(edited.count(), accept ? 1 : 0);
    }

    // A screen reader hears the hint as the field's description: only while
    // the field is empty, however it was filled or emptied.
    void hintDescribesOnlyAnEmptyField()
    {
        TextField field;
        field.setPlaceholderText(QStringLiteral("Required"));
        field.show();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&field);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Required"));
        QTest::keyClicks(&field, QStringLiteral("ann"));
        QVERIFY(accessible->text(QAccessible::Description).isEmpty());
        QCOMPARE(field.placeholderText(), QStringLiteral("Required"));
        // Three backspaces remove "ann" one letter at a time, leaving the field empty again.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Required"));
        field.setText(QStringLiteral("kept"));
        QVERIFY(accessible->text(QAccessible::Description).isEmpty());
        field.clear();
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Required"));
    }

    void handlerMayRewriteTheResult()
    {
        TextField field;
        // Lowercases the proposed result instead of refusing it, so the field takes the rewritten
        // text.
        field.setShouldChange([](TextField::Change &change) {
            change.proposedText = change.proposedText.toLower();
            return true;
        });
        QSignalSpy edited(&field, &QLineEdit::textEdited);
        QTest::keyClicks(&field, QStringLiteral("JSmith"));
        QCOMPARE(field.text(), QStringLiteral("jsmith"));
        // Each of the six keystrokes is a separate accepted edit, so textEdited fires six times,
        // and the last signal carries the already rewritten text.
        QCOMPARE(edited.count(), 6);
        QCOMPARE(edited.last().first().toString(), QStringLiteral("jsmith"));
    }

    void programmaticTextIsNeitherVetoedNorAnEdit()
    {
        TextField field;
        int asked = 0;
        // Refuses everything, so if setText or clear went through the hook, the text would not
        // change and asked would be nonzero.
        field.setShouldChange([&](TextField::Change &) {
            ++asked;
            return false;
        });
        QSignalSpy edited(&field, &QLineEdit::textEdited);
        field.setText(QStringLiteral("Required"));
        QCOMPARE(field.text(), QStringLiteral("Required"));
        field.clear();
        QCOMPARE(field.text(), QString());
        // Code that knows the field only as a QLineEdit sets text just as well.
        static_cast<QLineEdit &>(field).setText(QStringLiteral("Through the base"));
        QCOMPARE(field.text(), QStringLiteral("Through the base"));
        static_cast<QLineEdit &>(field).clear();
        QCOMPARE(field.text(), QString());
        QCOMPARE(asked, 0);
        QCOMPARE(edited.count(), 0);
    }

    // Every way a person changes the text is put to the veto, and a refusal
    // holds: the text stays and no edit is reported. The field starts at "abc",
    // where "c" was typed after "ab" was set, so undo has something to take back;
    // redo first undoes that, from "ab".
    void vetoHoldsForEveryUserOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("expected");

        // afterAccepted is the expected text when the handler agrees; a refused row expects
        // before. Paste and drop append at the end because the cursor stays after the typed "c";
        // the cut and delete rows start with everything selected, hence the empty result.
        const struct
        {
            const char *operation;
            const char *before;
            const char *afterAccepted;
        } operations[] = {
            {"type", "abc", "abcd"},
            {"backspace", "abc", "ab"},
            {"paste key", "abc", "abcP"},
            {"cut key", "abc", ""},
            {"drop", "abc", "abcD"},
            {"input method", "abc", "abcé"},
            {"undo key", "abc", "ab"},
            {"redo key", "ab", "abc"},
            {"undo menu", "abc", "ab"},
            {"redo menu", "ab", "abc"},
            {"paste menu", "abc", "abcP"},
            {"cut menu", "abc", ""},
            {"delete menu", "abc", ""},
        };
        for (const auto &o : operations) {
            // Each operation yields an accepted and a refused row, so 13 operations make 26 rows.
            for (const bool accept : {true, false})
                QTest::addRow("%s %s", o.operation, accept ? "accepted" : "refused")
                    << QString::fromLatin1(o.operation) << accept << QString::fromUtf8(o.before)
                    << QString::fromUtf8(accept ? o.afterAccepted : o.before);
        }
    }

    void vetoHoldsForEveryUserOperation()
    {
        QFETCH(QString, operation);
        QFETCH(bool, accept);
        QFETCH(QString, before);
        QFETCH(QString, expected);

        TextField field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.setText(QStringLiteral("ab"));
        field.setCursorPosition(2);
        // "c" is typed rather than set, so it lands on the undo stack; the redo rows undo it right
        // away to start from "ab".
        QTest::keyClicks(&field, QStringLiteral("c"));
        if (operation.startsWith(QLatin1String("redo")))
            QTest::keySequence(&field, QKeySequence::Undo);
        QCOMPARE(field.text(), before);
        if (operation.startsWith(QLatin1String("cut")) || operation == QLatin1String("delete menu"))
            field.selectAll();
        // Matches the "P" that the paste rows expect to be appended.
        QGuiApplication::clipboard()->setText(QStringLiteral("P"));

        int asked = 0;
        // Installed only after the setup edits, so asked counts just the operation under test.
        field.setShouldChange([&](TextField::Change &) {
            ++asked;
            return accept;
        });
        QSignalSpy edited(&field, &QLineEdit::textEdited);
        // A zero textChanged count on refusal shows the text never changed at all, not that it
        // changed and was put back, which would emit twice.
        QSignalSpy changed(&field, &QLineEdit::textChanged);

        if (operation == QLatin1String("type"))
            QTest::keyClicks(&field, QStringLiteral("d"));
        else if (operation == QLatin1String("backspace"))
            QTest::keyClick(&field, Qt::Key_Backspace);
        else if (operation == QLatin1String("paste key"))
            QTest::keySequence(&field, QKeySequence::Paste);
        else if (operation == QLatin1String("cut key"))
            QTest::keySequence(&field, QKeySequence::Cut);
        else if (operation == QLatin1String("undo key"))
            QTest::keySequence(&field, QKeySequence::Undo);
        else if (operation == QLatin1String("redo key"))
            QTest::keySequence(&field, QKeySequence::Redo);
        else if (operation == QLatin1String("drop"))
            drop(field, QStringLiteral("D"));
        else if (operation == QLatin1String("input method")) {
            // Committing an input-method string inserts "é" at the cursor, after "abc".
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("é"));
            QCoreApplication::sendEvent(&field, &commit);
        } else if (operation.endsWith(QLatin1String(" menu")))
            QVERIFY(triggerContextMenuItem(field, operation.chopped(5)));
        else
            QFAIL("unknown operation");

        QCOMPARE(asked, 1);
        QCOMPARE(field.text(), expected);
        QCOMPARE(edited.count(), accept ? 1 : 0);
        QCOMPARE(changed.count(), accept ? 1 : 0);
    }

    // A refused undo leaves the history as it was: a later accepted undo still
    // takes back the same edit.
    void refusedUndoCanBeRepeated()
    {
        TextField field;
        field.setText(QStringLiteral("ab"));
        field.setCursorPosition(2);
        QTest::keyClicks(&field, QStringLiteral("c"));
        // Flipped to true between the two undos, so the same undo is asked about first refused and
        // then accepted.
        bool accept = false;
        QList<TextField::Change> asked;
        field.setShouldChange([&](TextField::Change &change) {
            asked << change;
            return accept;
        });
        QTest::keySequence(&field, QKeySequence::Undo);
        QCOMPARE(field.text(), QStringLiteral("abc"));
        accept = true;
        QTest::keySequence(&field, QKeySequence::Undo);
        QCOMPARE(field.text(), QStringLiteral("ab"));
        QCOMPARE(asked.size(), 2);
        // Both questions describe the identical edit, removing the "c" at index 2, which shows the
        // refused undo left the history untouched.
        for (const TextField::Change &change : asked) {
            QCOMPARE(change.start, 2);
            QCOMPARE(change.length, 1);
            QCOMPARE(change.replacement, QString());
            QCOMPARE(change.proposedText, QStringLiteral("ab"));
        }
    }

    // Return in a single-line field moves on: to the next field of the screen,
    // or from the last one to the screen's default; never to Cancel, and never
    // does it drop the focus to the window.
    void returnMovesOnToTheNextFieldOrTheDefault_data()
    {
        // readOnly -1 marks no read-only field; focusAfter is the index of the field that should
        // hold focus, and saves counts presses of Save.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("readOnly");
        QTest::addColumn<bool>("saveReady");
        QTest::addColumn<bool>("screenAnswers");
        QTest::addColumn<int>("focusAfter");
        QTest::addColumn<int>("saves");
        QTest::addColumn<bool>("activeWindow");
        QTest::newRow("first field") << 0 << -1 << true << false << 1 << 0 << true;
        QTest::newRow("middle field") << 1 << -1 << true << false << 2 << 0 << true;
        // Field 1 is read-only, so Return in field 0 passes it over to field 2.
        QTest::newRow("a read-only field is passed over") << 0 << 1 << true << false << 2 << 0 << true;
        QTest::newRow("last field presses the default") << 2 << -1 << true << false << 2 << 1 << true;
        // With Save disabled, Return in the last field presses nothing, and focus and the typed
        // text stay.
        QTest::newRow("a default not ready keeps the typing") << 2 << -1 << false << false << 2 << 0 << true;
        // When the screen handles returnPressed itself, focus stays on field 0 and nothing is
        // saved.
        QTest::newRow("a screen that answers Return itself") << 0 << -1 << true << true << 0 << 0 << true;
        // Keys reach a window that no window manager activated.
        QTest::newRow("a window never activated") << 0 << -1 << true << false << 1 << 0 << false;
        QTest::newRow("a window never activated, last field") << 2 << -1 << true << false << 2 << 1 << false;
    }

    void returnMovesOnToTheNextFieldOrTheDefault()
    {
        QFETCH(int, start);
        QFETCH(int, readOnly);
        QFETCH(bool, saveReady);
        QFETCH(bool, screenAnswers);
        QFETCH(int, focusAfter);
        QFETCH(int, saves);
        QFETCH(bool, activeWindow);
        ViewController screen;
        auto *layout = new QVBoxLayout(&screen);
        QList<TextField *> fields;
        for (int i = 0; i < 3; ++i) {
            fields << new TextField(&screen);
            layout->addWidget(fields.last());
        }
        if (readOnly >= 0)
            fields[readOnly]->setReadOnly(true);
        auto *cancel = new BarButtonItem(QStringLiteral("Cancel"));
        auto *save = new BarButtonItem(QStringLiteral("Save"));
        save->setDefault(true);
        save->setEnabled(saveReady);
        screen.setLeftBarButtonItem(cancel);
        screen.setRightBarButtonItem(save);
        QSignalSpy cancelled(cancel, &BarButtonItem::triggered);
        QSignalSpy saved(save, &BarButtonItem::triggered);
        int answered = 0;
        if (screenAnswers)
            connect(fields[start], &QLineEdit::returnPressed, &screen, [&] { ++answered; });
        screen.show();
        // Made active in place of the screen when activeWindow is false, so keys are sent to a
        // screen that is not the active window.
        QWidget other;
        QWidget *active = &screen;
        if (!activeWindow) {
            other.show();
            active = &other;
        }
        QApplication::setActiveWindow(active);
        QVERIFY(QTest::qWaitForWindowActive(active));
        fields[start]->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(fields[start], QStringLiteral("typed"));

        QTest::keyClick(fields[start], Qt::Key_Return);
        // Compared through the screen's focusWidget, so focus left on the window itself would fail
        // the check.
        QCOMPARE(screen.focusWidget(), static_cast<QWidget *>(fields[focusAfter]));
        QCOMPARE(saved.size(), saves);
        // Cancel is never triggered, whichever path Return takes.
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(answered, screenAnswers ? 1 : 0);
        QCOMPARE(fields[start]->text(), QStringLiteral("typed"));
    }

private:
    // Sends a drag-enter and then a drop at the right edge, mid-height, a point the expected
    // "abcD" relies on to place the text after the existing "abc".
    static void drop(TextField &field, const QString &text)
    {
        QMimeData data;
        data.setText(text);
        const QPointF end(field.width() - 1, field.height() / 2.0);
        QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&field, &enter);
        QDropEvent dropped(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&field, &dropped);
    }

    // Opens the field's context menu and triggers the item whose title (before
    // any shortcut, without its mnemonic) is title, case aside.
    static bool triggerContextMenuItem(TextField &field, const QString &title)
    {
        const QPoint middle = field.rect().center();
        QContextMenuEvent open(QContextMenuEvent::Mouse, middle, field.mapToGlobal(middle));
        QCoreApplication::sendEvent(&field, &open);
        // The context menu shows as the active popup; with no popup the cast yields null and the
        // lookup reports failure.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        bool found = false;
        for (QAction *action : menu->actions()) {
            // For example, "&Undo\tCtrl+Z" becomes "Undo": the text after the tab and the mnemonic
            // ampersand are dropped before comparing.
            const QString shown = action->text().section(u'\t', 0, 0).remove(u'&');
            // Only the first matching item is triggered, even if another item has the same title.
            if (!found && shown.compare(title, Qt::CaseInsensitive) == 0) {
                found = true;
                action->trigger();
            }
        }
        // Closes the popup so it does not stay open into later rows.
        menu->close();
        return found;
    }
};

QTEST_MAIN(TextFieldTest)
#include "tst_textfield.moc"
