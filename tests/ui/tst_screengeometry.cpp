/*
 * Builds small layouts on a light grey 400x300 page and runs one of three ScreenGeometry checks
 * over each: overlapping controls, cut text, or panels without an edge. Each data row pairs a
 * Check with a Layout callback and the fragment expected in the first finding, or an empty string
 * when the check must find nothing. The test function builds the window, shows it, flushes pending
 * events, and confirms that overlays and named panels are on show before it runs the check. For
 * the overlap check, a predicate singles out widgets named "floatingPanel", and the row built
 * around such a panel expects no finding.
 */
#include "support/ScreenGeometry.h"
#include "ui/AlertView.h"
#include "ui/ElidingLabel.h"
#include "ui/Popover.h"
#include "ui/ViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Too long for the 60 and 80 point widths used by the cut-text rows, yet the row with a 380 point
// label expects it to fit.
const QString longText = QStringLiteral("Outgoing Mail Above Your Size Limit");

// A page of the screens' light grey, 400 x 300, as the window shows it.
std::unique_ptr<QWidget> greyPage()
{
    // The unique_ptr owns the page, and every widget a Layout parents to it is deleted with it.
    auto page = std::make_unique<QWidget>();
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    page->setPalette(palette);
    // Without auto-fill the palette's Window colour is never painted. The grey Box rows rely on
    // this exact grey to blend into the page.
    page->setAutoFillBackground(true);
    page->resize(400, 300);
    return page;
}

// The parent takes ownership of the button. The geometry is in the parent's coordinates, so
// buttons placed inside a child widget are offset by that child's position.
QPushButton *button(QWidget *parent, const QRect &where, const QString &text = QStringLiteral("OK"))
{
    auto *made = new QPushButton(text, parent);
    made->setGeometry(where);
    return made;
}

// A box of plain colour laid on the page, with or without a drawn edge.
class Box : public QWidget
{
public:
    // The geometry is fixed at 100,60 200x150, which is why the grey-panel row's expected finding
    // quotes "at 100,60 200x150".
    Box(QWidget *parent, const QColor &fill, bool edged)
        : QWidget(parent)
        , m_fill(fill)
        , m_edged(edged)
    {
        setObjectName(QStringLiteral("box"));
        setGeometry(100, 60, 200, 150);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill);
        if (m_edged) {
            painter.setPen(QColor(0x8e, 0x8e, 0x93));
            // A one-pixel pen on rect() would put the right and bottom lines one pixel outside the
            // widget, where they are clipped. Shrinking by one keeps all four sides visible.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QColor m_fill;
    bool m_edged;
};

// Selects which ScreenGeometry function the test function calls for a data row.
enum class Check { Overlap, Text, Edge };

// Lays out a window and names the panels the edge check looks at.
using Layout = std::function<void(QWidget *window, QList<const QWidget *> *panels)>;

} // namespace

// Registers both types with the meta-type system so QTest columns can carry a callback and a Check
// value.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(Check)

// The geometry check of the screen tour: each of its checks finds the fault
// it is for, and passes the sound layout beside it.
class ScreenGeometryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsFaultsAndPassesSoundLayouts_data()
    {
        QTest::addColumn<Check>("check");
        QTest::addColumn<Layout>("layout");
        // A part of the one line expected, or empty when the layout is sound.
        QTest::addColumn<QString>("fault");

        // The rectangles 10,10 100x30 and 60,20 100x30 share the area from x 60 to 110 and y 20 to
        // 40. The expected line quotes the first button's text and geometry, then the second
        // button's class and text.
        QTest::newRow("buttons on each other") << Check::Overlap << Layout([](QWidget *w, auto *) {
            button(w, {10, 10, 100, 30}, QStringLiteral("Send"));
            button(w, {60, 20, 100, 30}, QStringLiteral("Cancel"));
        }) << QStringLiteral("\"Send\" at 10,10 100x30 overlaps QPushButton \"\" \"Cancel\"");
        // The label sits at y 180..199 in window coordinates, and the Done button starts at y 197
        // because its bar begins there. Three pixel rows are shared across two separate parent
        // branches, so the check must compare widgets that are not siblings.
        QTest::newRow("a label under a button in another branch") << Check::Overlap << Layout([](QWidget *w, auto *) {
            auto *log = new QWidget(w);
            log->setGeometry(0, 0, 400, 200);
            (new QLabel(QStringLiteral("[12:00] connected"), log))->setGeometry(10, 180, 200, 20);
            auto *bar = new QWidget(w);
            bar->setGeometry(0, 197, 400, 50);
            button(bar, {10, 0, 380, 40}, QStringLiteral("Done"));
        }) << QStringLiteral("overlaps");
        // The first button's last column is x 109 and the second starts at x 110. Touching edges
        // share no pixel and are not reported.
        QTest::newRow("buttons side by side") << Check::Overlap << Layout([](QWidget *w, auto *) {
            button(w, {10, 10, 100, 30});
            button(w, {110, 10, 100, 30});
        }) << QString();
        // A label placed inside a button is that button's child, so a widget lying within its own
        // parent is not reported as an overlap.
        QTest::newRow("a button and its own label") << Check::Overlap << Layout([](QWidget *w, auto *) {
            (new QLabel(QStringLiteral("3"), button(w, {10, 10, 100, 30})))->setGeometry(70, 5, 20, 20);
        }) << QString();
        // The alert covers the Under button. An alert above its screen is expected to raise no
        // overlap.
        QTest::newRow("an alert over its screen") << Check::Overlap << Layout([](QWidget *w, auto *) {
            button(w, {0, 100, 400, 100}, QStringLiteral("Under"));
            (new AlertView(QStringLiteral("Sent"), QStringLiteral("All sent."), nullptr, QStringLiteral("OK")))->show(w);
        }) << QString();
        // The presented controller's Over button has the same rectangle as Under. A screen
        // presented from a popover is expected to stand apart from the page beneath it.
        QTest::newRow("a screen presented from a popover") << Check::Overlap << Layout([](QWidget *w, auto *) {
            button(w, {0, 100, 400, 100}, QStringLiteral("Under"));
            auto *opener = new ViewController;
            auto *popover = new Popover(opener);
            popover->setContentSize(QSize(200, 150));
            popover->presentFromRect(QRect(150, 10, 100, 20), w, false);
            auto *presented = new ViewController;
            button(presented, {0, 100, 400, 100}, QStringLiteral("Over"));
            opener->presentViewController(presented, false);
        }) << QString();
        // The Save button at y 120..159 lies over Under at y 100..199. The panel's object name
        // matches the predicate in the test function, and the row expects no finding.
        QTest::newRow("a screen's own floating panel") << Check::Overlap << Layout([](QWidget *w, auto *) {
            button(w, {0, 100, 400, 100}, QStringLiteral("Under"));
            auto *panel = new QWidget(w);
            panel->setObjectName(QStringLiteral("floatingPanel"));
            panel->setGeometry(w->rect());
            button(panel, {100, 120, 200, 40}, QStringLiteral("Save"));
        }) << QString();
        // In content coordinates Far down is at y 220..249, which would meet Bar at window y
        // 200..239. The scroll area shows only y 0..199, so the button is out of view and no
        // overlap is expected.
        QTest::newRow("scrolled out under the page's bar") << Check::Overlap << Layout([](QWidget *w, auto *) {
            auto *page = new QScrollArea(w);
            page->setGeometry(0, 0, 400, 200);
            auto *content = new QWidget;
            content->resize(380, 600);
            button(content, {10, 220, 100, 30}, QStringLiteral("Far down"));
            page->setWidget(content);
            button(w, {0, 200, 400, 40}, QStringLiteral("Bar"));
        }) << QString();

        // A plain QLabel 60 points wide clips longText. The finding is expected to say the text is
        // cut without an ellipsis.
        QTest::newRow("a label cut short") << Check::Text << Layout([](QWidget *w, auto *) {
            (new QLabel(longText, w))->setGeometry(10, 10, 60, 20);
        }) << QStringLiteral("is cut without \"…\"");
        // 40 points cannot hold "Send Anyway", and the finding is expected to quote the button's
        // text and geometry.
        QTest::newRow("a button cut short") << Check::Text << Layout([](QWidget *w, auto *) {
            button(w, {10, 10, 40, 30}, QStringLiteral("Send Anyway"));
        }) << QStringLiteral("\"Send Anyway\" at 10,10 40x30 is cut");
        // Word wrap needs several lines for two copies of longText at 80 points, far more than the
        // 20 points of height given.
        QTest::newRow("wrapped lines below the label") << Check::Text << Layout([](QWidget *w, auto *) {
            auto *label = new QLabel(longText + u' ' + longText, w);
            label->setWordWrap(true);
            label->setGeometry(10, 10, 80, 20);
        }) << QStringLiteral("of height");
        // Same width as the cut label row, but the ElidingLabel is expected to pass the cut-text
        // check.
        QTest::newRow("an eliding label") << Check::Text << Layout([](QWidget *w, auto *) {
            auto *label = new ElidingLabel(w);
            label->setText(longText);
            label->setGeometry(10, 10, 60, 20);
        }) << QString();
        QTest::newRow("text with room") << Check::Text << Layout([](QWidget *w, auto *) {
            (new QLabel(longText, w))->setGeometry(10, 10, 380, 20);
            button(w, {10, 40, 200, 30}, QStringLiteral("Send Anyway"));
        }) << QString();

        // The box paints the same grey as the page and draws no edge. The expected finding reports
        // the top side.
        QTest::newRow("a grey panel on the grey page") << Check::Edge << Layout([](QWidget *w, auto *panels) {
            *panels << new Box(w, QColor(0xef, 0xef, 0xef), false);
        }) << QStringLiteral("\"box\" \"\" at 100,60 200x150 has no edge on its top side");
        // A white fill on the grey page still draws no edge, and the row expects the same kind of
        // finding.
        QTest::newRow("a white panel on the grey page") << Check::Edge << Layout([](QWidget *w, auto *panels) {
            *panels << new Box(w, Qt::white, false);
        }) << QStringLiteral("has no edge");
        QTest::newRow("a panel with a drawn edge") << Check::Edge << Layout([](QWidget *w, auto *panels) {
            *panels << new Box(w, QColor(0xef, 0xef, 0xef), true);
        }) << QString();
        QTest::newRow("a popover") << Check::Edge << Layout([](QWidget *w, auto *panels) {
            auto *popover = new Popover(new ViewController);
            popover->setContentSize(QSize(200, 150));
            popover->presentFromRect(QRect(150, 10, 100, 20), w, false);
            *panels << popover->panel();
        }) << QString();
        // A full-window auto-filled widget created after the box hides it. The box still counts as
        // visible to Qt, yet no finding is expected.
        QTest::newRow("a grey panel under a screen over it") << Check::Edge << Layout([](QWidget *w, auto *panels) {
            *panels << new Box(w, QColor(0xef, 0xef, 0xef), false);
            auto *over = new QWidget(w);
            over->setAutoFillBackground(true);
            over->setGeometry(w->rect());
        }) << QString();
        // The alert's panel is passed as the panel to check; on its dimmed page it is expected to
        // show an edge.
        QTest::newRow("an alert on its dimmed page") << Check::Edge << Layout([](QWidget *w, auto *panels) {
            auto *alert = new AlertView(QStringLiteral("Sent"), QStringLiteral("All sent."), nullptr, QStringLiteral("OK"));
            alert->show(w);
            *panels << alert->panel();
        }) << QString();
    }

    void findsFaultsAndPassesSoundLayouts()
    {
        QFETCH(Check, check);
        QFETCH(Layout, layout);
        QFETCH(QString, fault);
        // The window is destroyed at scope end along with everything the Layout parented to it.
        // Alerts and popovers are shown with it as their host.
        const std::unique_ptr<QWidget> window = greyPage();
        QList<const QWidget *> panels;
        // The Layout fills the window and, for edge rows only, appends the panels to examine.
        layout(window.get(), &panels);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Sending posted events and then processing events lets deferred layout and presentation
        // settle before the geometry is read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // What the checks are to see must be on show, or a sound result says nothing.
        for (const Overlay *overlay : window->findChildren<Overlay *>())
            QVERIFY(overlay->isVisible());
        // Covers the panels named by edge rows, such as the popover and alert panels, which show
        // only after presentation.
        for (const QWidget *panel : std::as_const(panels))
            QVERIFY(panel->isVisible());

        QStringList found;
        switch (check) {
        case Check::Overlap:
            // The predicate matches only widgets named "floatingPanel".
            found = ScreenGeometry::overlappingControls(window.get(), [](const QWidget *widget) {
                return widget->objectName() == QLatin1String("floatingPanel");
            });
            break;
        case Check::Text: found = ScreenGeometry::cutTexts(window.get()); break;
        case Check::Edge: found = ScreenGeometry::panelsWithoutEdge(window.get(), panels); break;
        }
        // A sound layout must yield an empty list, so any extra finding fails the row.
        if (fault.isEmpty()) {
            QCOMPARE(found, QStringList());
        } else {
            QVERIFY2(found.size() >= 1, "the fault was not found");
            // Only the first finding is matched against the fragment. On failure every finding is
            // printed, one per line.
            QVERIFY2(found.first().contains(fault), qPrintable(found.join(u'\n')));
        }
    }
};

QTEST_MAIN(ScreenGeometryTest)
#include "tst_screengeometry.moc"
