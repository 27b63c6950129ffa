/*
 * Checks AccessibilityAudit against small widget screens, one per data row. Each row's Build
 * lambda fills a 320×480 screen, which is then shown and activated, and findings() must return
 * either nothing or one finding that starts with the row's text. The other tests lay a Panel, a
 * popover or a presented screen over fields and call tabReachFindings(). Tab that leaves the
 * topmost layer must be reported, and the walk must leave the focus and any typed text as it found
 * them. Chip widgets and their accessible factory let a field hold list items, which its
 * description must name.
 */
#include "support/AccessibilityAudit.h"
#include "ui/FocusHold.h"
#include "ui/Popover.h"
#include "ui/ViewController.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// Builds a small screen into the given widget (which has a vertical layout).
using Build = std::function<void(QWidget &, QVBoxLayout &)>;

// Returns a QLineEdit owned by the screen but not yet laid out; callers add it to a layout. Object
// name and spoken name are given apart, so a row can make them the same, which the audit is
// expected to report.
QLineEdit *field(QWidget &screen, const QString &objectName, const QString &spokenName)
{
    auto *edit = new QLineEdit(&screen);
    edit->setObjectName(objectName);
    edit->setAccessibleName(spokenName);
    return edit;
}

// A screen of one named field, as a popover or a presented screen holds it.
ViewController *screenWithField(const QString &objectName, const QString &spokenName)
{
    // The title repeats the spoken name, so the screen and its one field read alike.
    auto *screen = new ViewController;
    screen->setTitle(spokenName);
    auto *layout = new QVBoxLayout(screen);
    layout->addWidget(field(*screen, objectName, spokenName));
    // The stretch keeps the field at the top instead of spreading it over the screen.
    layout->addStretch();
    return screen;
}

// An item a field holds, as a token is: a list item of the field, named by
// its label.
class Chip : public QWidget
{
    Q_OBJECT

public:
    // The chip is a child widget of the field, so the accessible tree lists it under the field.
    // The fixed geometry puts it inside the field's top-left corner.
    Chip(const QString &label, QWidget *field)
        : QWidget(field)
    {
        setAccessibleName(label);
        setGeometry(4, 2, 40, 16);
    }
};

// Accessible factory that Qt asks for each object needing an interface, passing the class name
// from the meta-object; Chip's Q_OBJECT is what makes that name "Chip". It answers only for chips,
// with the ListItem role, and returns null for every other class so the next factory or Qt's own
// is used.
QAccessibleInterface *chipAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("Chip"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::ListItem);
    return nullptr;
}

// A field To: holding the chips Ann and Bob, described as given.
QLineEdit *fieldHoldingChips(QWidget &screen, const QString &description)
{
    // The static's initializer runs once per process, so the factory is installed once however
    // many rows build chips.
    static const bool installed = [] {
        QAccessible::installFactory(chipAccessible);
        return true;
    }();
    // Marks the flag as used so the compiler does not warn; only its initializer matters.
    Q_UNUSED(installed);
    QLineEdit *to = field(screen, QStringLiteral("toField"), QStringLiteral("To:"));
    to->setAccessibleDescription(description);
    // Two chips, so a description that names only Ann leaves Bob unread; the finding for that row
    // quotes the unread label as ("Bob").
    new Chip(QStringLiteral("Ann"), to);
    new Chip(QStringLiteral("Bob"), to);
    return to;
}

// A panel laid over a screen that holds Tab as the kit's modals do, once
// given a hold.
struct Panel : QWidget
{
    // Null until a test sets one; while it is null the panel moves the focus like any QWidget.
    FocusHold *hold = nullptr;
    using QWidget::QWidget;
    // Qt calls this on Tab and Shift+Tab. The hold is asked first. Only when there is no hold, or
    // it declines the key, does QWidget's own chain run, and that chain can move the focus to the
    // fields under the panel.
    bool focusNextPrevChild(bool next) override
    {
        return (hold && hold->focusNextPrev(next)) || QWidget::focusNextPrevChild(next);
    }
};

} // namespace

// Lets the test data columns carry a Build, since QTest stores column values as QVariant.
Q_DECLARE_METATYPE(Build)

// The audit finds what a screen-reader or keyboard user would stumble over, and
// nothing on a screen that reads well.
class AccessibilityAuditTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsWhatAPersonStumblesOver_data()
    {
        // Each row builds its screen through this lambda, which the test runs on a fresh QWidget.
        QTest::addColumn<Build>("build");
        // The start of the one finding expected; empty: none.
        QTest::addColumn<QString>("finding");

        // Every control here has a spoken name. The label and button read their text and the
        // fields their accessible names, so no finding is expected.
        QTest::newRow("a screen that reads well") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(new QLabel(QStringLiteral("Device"), &s));
            l.addWidget(field(s, QStringLiteral("IPAddress1"), QStringLiteral("Address, part 1 of 4")));
            l.addWidget(field(s, QStringLiteral("IPPort"), QStringLiteral("Port")));
            l.addWidget(new QPushButton(QStringLiteral("Save"), &s));
        }) << QString();
        // A button with only an icon has no text, so nothing gives it a name.
        QTest::newRow("a button with a picture and no name") << Build([](QWidget &s, QVBoxLayout &l) {
            QPixmap picture(16, 16);
            picture.fill(Qt::red);
            auto *button = new QPushButton(&s);
            button->setIcon(picture);
            l.addWidget(button);
        }) << "no name";
        // The spoken name equals the object name, so a screen reader would read the code name.
        QTest::newRow("a field named by its object name") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(field(s, QStringLiteral("IPAddress1"), QStringLiteral("IPAddress1")));
        }) << "named by its object name";
        QTest::newRow("a status picture named by its file") << Build([](QWidget &s, QVBoxLayout &l) {
            auto *picture = new QLabel(&s);
            QPixmap dot(16, 16);
            dot.fill(Qt::red);
            picture->setPixmap(dot);
            picture->setAccessibleName(QStringLiteral("redDot.png"));
            l.addWidget(picture);
        }) << "named by a file name";
        // The character sits inside visible text; the finding quotes it by its code point in U+
        // form, as the next rows do too.
        QTest::newRow("a marker character in a text") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(new QLabel(QStringLiteral("From:") + QChar(0xFDD0) + QStringLiteral(" Anna"), &s));
        }) << "unreadable character U+FDD0";
        QTest::newRow("a format character in a name") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(new QPushButton(QStringLiteral("Send") + QChar(0x200B), &s));
        }) << "unreadable character U+200B";
        QTest::newRow("a button named by a sign") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(new QPushButton(QStringLiteral("+"), &s));
        }) << "named by a sign";
        QTest::newRow("a toggle with its state in its name") << Build([](QWidget &s, QVBoxLayout &l) {
            // The mark before Subject carries the toggle's state inside its name.
            l.addWidget(new QPushButton(QStringLiteral("\u2713 Subject"), &s));
        }) << "a state shown in the name";
        QTest::newRow("Hide, but what") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(new QPushButton(QStringLiteral("Hide"), &s));
        }) << "says Hide or Show without what";
        // The shown text reads well; only the accessible description is a code word.
        QTest::newRow("a value described in code words") << Build([](QWidget &s, QVBoxLayout &l) {
            auto *value = new QLabel(QStringLiteral("20 \u00b0C"), &s);
            value->setAccessibleDescription(QStringLiteral("weatherCellID"));
            l.addWidget(value);
        }) << "named or described in code words";
        // The accessible name replaces the shown text, so a screen reader never reads the status.
        QTest::newRow("a status line whose name hides it") << Build([](QWidget &s, QVBoxLayout &l) {
            auto *status = new QLabel(QStringLiteral("Finished with mail"), &s);
            status->setAccessibleName(QStringLiteral("Current step"));
            l.addWidget(status);
        }) << "a name that hides the text shown";
        QTest::newRow("a field that reads a blank") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(field(s, QStringLiteral("toField"), QStringLiteral("To:")));
            // Set after the field is added; findChild finds it because it is the only line edit on
            // the screen.
            s.findChild<QLineEdit *>()->setText(QStringLiteral(" "));
        }) << "reads only blanks";
        // The description names both chips, so the field reads what it holds.
        QTest::newRow("a field that names what it holds") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(fieldHoldingChips(s, QStringLiteral("Ann, Bob")));
        }) << QString();
        QTest::newRow("a field that reads empty while it holds items") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(fieldHoldingChips(s, QStringLiteral("Ann")));
        }) << "a field that does not read what it holds (\"Bob\")";
        QTest::newRow("a picture read as its object mark") << Build([](QWidget &s, QVBoxLayout &l) {
            l.addWidget(new QLabel(QStringLiteral("Pressure ") + QChar(0xFFFC), &s));
        }) << "unreadable character U+FFFC";
        // A plain QWidget takes Tab but paints nothing, so it never shows where the focus is.
        QTest::newRow("a stop that never shows the focus") << Build([](QWidget &s, QVBoxLayout &l) {
            auto *chart = new QWidget(&s);
            chart->setFocusPolicy(Qt::TabFocus);
            chart->setAccessibleName(QStringLiteral("Chart"));
            chart->setMinimumSize(40, 40);
            l.addWidget(chart);
        }) << "no visible focus mark";
        // Upper is laid out above lower, but setTabOrder(lower, upper) makes Tab go from Port up
        // to Server.
        QTest::newRow("Tab goes up") << Build([](QWidget &s, QVBoxLayout &l) {
            QLineEdit *lower = field(s, QStringLiteral("lower"), QStringLiteral("Port"));
            QLineEdit *upper = field(s, QStringLiteral("upper"), QStringLiteral("Server"));
            l.addWidget(upper);
            l.addWidget(lower);
            QWidget::setTabOrder(lower, upper);
        }) << "Tab goes back";
        // The row is a Tab stop itself, so Tab lands on it before the field inside it.
        QTest::newRow("a row that is a stop before its field") << Build([](QWidget &s, QVBoxLayout &l) {
            auto *row = new QWidget(&s);
            row->setFocusPolicy(Qt::TabFocus);
            row->setAccessibleName(QStringLiteral("Name"));
            auto *inner = new QVBoxLayout(row);
            inner->addWidget(field(*row, QStringLiteral("nameField"), QStringLiteral("Name")));
            l.addWidget(row);
        }) << "Tab stop";
        // A page's viewport, filling a page without a frame, is the page
        // itself, not a cover.
        QTest::newRow("a page of text Tab passes through") << Build([](QWidget &s, QVBoxLayout &l) {
            auto *page = new QPlainTextEdit(QStringLiteral("Dear Ann,"), &s);
            page->setAccessibleName(QStringLiteral("Message"));
            page->setFrameShape(QFrame::NoFrame);
            // With tabChangesFocus on, Tab leaves the page for Send instead of typing a tab
            // character, so no finding is expected when the walk starts on the page.
            page->setTabChangesFocus(true);
            l.addWidget(page);
            l.addWidget(new QPushButton(QStringLiteral("Send"), &s));
            page->setFocus();
        }) << QString();
        QTest::newRow("a button scrolled out of its list") << Build([](QWidget &s, QVBoxLayout &l) {
            QLineEdit *name = field(s, QStringLiteral("name"), QStringLiteral("Name"));
            auto *list = new QWidget(&s);
            // The list is 40 high and the button starts at 60, so the button lies wholly below the
            // list's bottom: it is clipped out of view while Tab can still reach it.
            list->setFixedSize(200, 40);
            auto *save = new QPushButton(QStringLiteral("Save"), list);
            save->setGeometry(0, 60, 80, 30);
            l.addWidget(name);
            l.addWidget(list);
            name->setFocus();
        }) << "Tab reaches QPushButton \"Save\" (), which is out of view";
        // A QPlainTextEdit takes Tab as a character unless tabChangesFocus is set, so Tab from the
        // title would type into the post.
        QTest::newRow("Tab into a multi-line field that takes Tab") << Build([](QWidget &s, QVBoxLayout &l) {
            QLineEdit *title = field(s, QStringLiteral("title"), QStringLiteral("Title"));
            auto *post = new QPlainTextEdit(&s);
            post->setAccessibleName(QStringLiteral("Post text"));
            l.addWidget(title);
            l.addWidget(post);
            title->setFocus();
        }) << "Tab types into QPlainTextEdit";
    }

    void findsWhatAPersonStumblesOver()
    {
        QFETCH(Build, build);
        QFETCH(QString, finding);
        // A stack screen, destroyed at the end of each row together with everything it holds.
        QWidget screen;
        auto *layout = new QVBoxLayout(&screen);
        build(screen, *layout);
        // The size is set after building, so the layout places every child before the window
        // shows.
        screen.resize(320, 480);
        screen.show();
        // Waiting for exposure and then activation makes visibility and focus real before the
        // audit reads them.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QApplication::setActiveWindow(&screen);
        QVERIFY(QTest::qWaitForWindowActive(&screen));

        const QStringList found = AccessibilityAudit::findings(&screen);
        // An empty expected finding means nothing may be found; the failure message lists whatever
        // was found.
        if (finding.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
            return;
        }
        // Otherwise there must be exactly one finding, matched by its start so its text may go on
        // with details.
        QVERIFY2(found.size() == 1, qPrintable(found.join(u'\n')));
        QVERIFY2(found.first().startsWith(finding), qPrintable(found.first()));
    }

    // A panel laid over a screen must keep Tab: one that lets it through to
    // the fields under it is found; one that holds it is clean.
    void tabUnderAPanelIsFound_data()
    {
        QTest::addColumn<bool>("holds");
        QTest::newRow("panel that lets Tab out") << false;
        QTest::newRow("panel that holds Tab") << true;
    }

    void tabUnderAPanelIsFound()
    {
        QFETCH(bool, holds);
        QWidget screen;
        auto *layout = new QVBoxLayout(&screen);
        // Two fields under the panel, where a leaking Tab would land.
        layout->addWidget(field(screen, QStringLiteral("server"), QStringLiteral("Server")));
        layout->addWidget(field(screen, QStringLiteral("port"), QStringLiteral("Port")));
        screen.resize(320, 480);
        // The panel stays out of the layout. It is given the screen's whole rect after the resize,
        // and it fills its background so it hides the fields.
        auto *panel = new Panel(&screen);
        panel->setAutoFillBackground(true);
        panel->setGeometry(screen.rect());
        auto *panelLayout = new QVBoxLayout(panel);
        auto *name = field(*panel, QStringLiteral("folderName"), QStringLiteral("New Folder Name:"));
        panelLayout->addWidget(name);
        panelLayout->addWidget(new QPushButton(QStringLiteral("Save"), panel));
        screen.show();
        QApplication::setActiveWindow(&screen);
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // The walk starts from the panel's field; when there is a hold, it is given that same
        // field.
        name->setFocus();
        if (holds) {
            panel->hold = new FocusHold(panel);
            panel->hold->hold(name);
        }

        // Without a hold, Tab from the panel's last stop reaches a field under it, which gives one
        // finding.
        const QStringList found = AccessibilityAudit::tabReachFindings(&screen);
        if (holds) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        } else {
            QCOMPARE(found.size(), 1);
            QVERIFY2(found.first().startsWith(QStringLiteral("Tab reaches")), qPrintable(found.first()));
        }
        // Whichever case ran, the walk leaves the focus where it found it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(name));
    }

    // The walk presses Tab as a person would but types nothing: a field that
    // would take the key as a character is reported before it goes in.
    void theWalkTypesNothing()
    {
        QWidget screen;
        auto *layout = new QVBoxLayout(&screen);
        // tabChangesFocus is left off, so the page takes Tab as a character.
        auto *draft = new QPlainTextEdit(QStringLiteral("Draft I want to keep"), &screen);
        draft->setAccessibleName(QStringLiteral("Message"));
        layout->addWidget(draft);
        layout->addWidget(new QPushButton(QStringLiteral("Send"), &screen));
        screen.show();
        QApplication::setActiveWindow(&screen);
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        draft->setFocus();

        const QStringList found = AccessibilityAudit::tabReachFindings(&screen);
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().startsWith(QStringLiteral("Tab types into")), qPrintable(found.first()));
        // The text is unchanged and the focus stays, so the walk reported the field instead of
        // pressing Tab into it.
        QCOMPARE(draft->toPlainText(), QStringLiteral("Draft I want to keep"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(draft));
    }

    // A screen presented from a popover covers the window, the popover
    // included: the keyboard belongs in that screen, the topmost modal, and
    // Tab must stay there.
    void aScreenPresentedOverAPopoverHoldsTheKeyboard()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The root screen's field is what the popover and the presented screen lie over.
        ViewController *root = screenWithField(QStringLiteral("server"), QStringLiteral("Server"));
        layout->addWidget(root);
        window.resize(1024, 768);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        ViewController *content = screenWithField(QStringLiteral("profile"), QStringLiteral("Connection"));
        QPointer<Popover> popover = new Popover(content, &window);
        QVERIFY(popover->presentFromRect(QRect(10, 10, 40, 20), root, false));
        ViewController *device = screenWithField(QStringLiteral("port"), QStringLiteral("Device"));
        // Device is presented from the popover's content, so it is the topmost modal and covers
        // the popover too.
        QVERIFY(content->presentViewController(device, false));
        QWidget *port = device->findChild<QLineEdit *>();
        port->setFocus();
        QVERIFY(port->hasFocus());

        const QStringList found = AccessibilityAudit::tabReachFindings(&window);
        // No finding: Tab from port stays inside the device screen.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        QCOMPARE(QApplication::focusWidget(), port);
    }

    // What is not on screen is not on screen for a screen reader either.
    void hiddenControlsAreLeftOut()
    {
        QWidget screen;
        auto *layout = new QVBoxLayout(&screen);
        auto *unnamed = new QPushButton(&screen);
        layout->addWidget(unnamed);
        // Hidden before the window shows, so the unnamed button is never on screen.
        unnamed->hide();
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(AccessibilityAudit::findings(&screen).isEmpty());
        unnamed->show();
        // Shown again, the same unnamed button is the one finding.
        QCOMPARE(AccessibilityAudit::findings(&screen).size(), 1);
    }
};

// Makes the QApplication the widgets need and runs each private slot, with the _data slots feeding
// their rows.
QTEST_MAIN(AccessibilityAuditTest)
#include "tst_accessibilityaudit.moc"
