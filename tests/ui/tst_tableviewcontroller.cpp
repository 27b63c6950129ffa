/*
 * Checks that a TableViewController subclass gets a working table just by overriding the
 * data-source and delegate methods. The table does not exist until the view loads. Once loaded, it
 * has the requested style, uses the controller as both data source and delegate, and fills the
 * screen. Taps and the Edit button then reach the table through the controller.
 */
#include "ui/TableViewController.h"

#include <QLabel>
#include <QTest>

namespace {

// A table screen that only answers the table's questions.
class Fruit : public TableViewController
{
public:
    Fruit()
        : TableViewController(TableView::Style::Grouped)
    {
    }

    // The row count and the cell titles both come from this list, so section 0 has three rows and
    // row 1 reads "Pear".
    const QStringList names{QStringLiteral("Apple"), QStringLiteral("Pear"), QStringLiteral("Plum")};
    QList<IndexPath> selected;

    int numberOfRowsInSection(TableView *, int) override { return int(names.size()); }
    TableViewCell *cellForRow(TableView *, const IndexPath &path) override
    {
        auto *cell = new TableViewCell;
        cell->textLabel()->setText(names[path.row]);
        return cell;
    }
    bool canEditRow(TableView *, const IndexPath &) override { return true; }
    // Records each tapped path before clearing the selection, so the test can check that exactly
    // one tap reached the delegate.
    void didSelectRow(TableView *table, const IndexPath &path) override
    {
        selected << path;
        table->deselectRow(path, true);
    }
};

} // namespace

class TableViewControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableScreenNeedsNoWiring()
    {
        Fruit screen;
        QVERIFY(!screen.tableView());
        screen.resize(320, 480);
        screen.show();
        screen.loadViewIfNeeded();
        TableView *table = screen.tableView();
        QVERIFY(table);
        QCOMPARE(table->style(), TableView::Style::Grouped);
        QCOMPARE(table->dataSource(), static_cast<TableViewDataSource *>(&screen));
        QCOMPARE(table->delegate(), static_cast<TableViewDelegate *>(&screen));
        // Layout may finish only after the event loop runs, so the geometry is polled for up to 30
        // seconds instead of compared once.
        QTRY_COMPARE_WITH_TIMEOUT(table->geometry(), screen.rect(), 30000);

        QCOMPARE(table->numberOfRows(0), 3);
        TableViewCell *pear = table->cellForRow({0, 1});
        QVERIFY(pear);
        QCOMPARE(pear->textLabel()->text(), QStringLiteral("Pear"));
        QTest::mouseClick(pear, Qt::LeftButton);
        QCOMPARE(screen.selected, (QList<IndexPath>{IndexPath{0, 1}}));

        // The screen's Edit button puts its table in edit mode and back.
        screen.editButtonItem()->trigger();
        QVERIFY(screen.isEditing());
        QVERIFY(table->isEditing());
        screen.editButtonItem()->trigger();
        QVERIFY(!table->isEditing());
    }
};

QTEST_MAIN(TableViewControllerTest)
#include "tst_tableviewcontroller.moc"
