/*
 * Exercises TableView through a fake data source and delegate, Rows, which names each row
 * "section.row" and counts cell requests and creations. It also records deletions and selections,
 * and answers editability and delete questions from the sets it holds. Two walkers read the table
 * from outside: tabStopsIn follows the Qt focus chain, and accessibleOrderIn lists the viewport's
 * accessible children. The tests cover row geometry and scrolling, cell reuse across thousands of
 * rows, taps and focus, and deletion by edit mode, the accessible action and the Delete key. They
 * also cover confirmation alerts answered through UiProbe, keyboard movement with Up, Down, Page
 * and Home/End, and the disposal of cells made without a reuse identifier. Most tests use
 * showTable, which wires the source and delegate, sizes and shows the table, and then reloads.
 */
#include "support/AccessibilityAudit.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/ElidingLabel.h"
#include "ui/TableView.h"
#include "ui/TableViewCellAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Sections of given sizes; rows are named "s.r". Records what the table asks.
class Rows : public TableViewDataSource, public TableViewDelegate
{
public:
    // One entry per section, giving that section's row count. commitEditingStyle decrements the
    // entry for a deleted row.
    QList<int> sizes;
    // Counts every cellForRow call. Together with cellsCreated it separates cells handed out from
    // cells actually built, which measures reuse.
    int cellsRequested = 0;
    // Incremented only when dequeueReusableCell returns none, so it counts the cells that were
    // newly built.
    int cellsCreated = 0;
    QList<IndexPath> deleted;
    QList<IndexPath> selected;
    // canEditRow is true only for paths in this set.
    QSet<IndexPath> editable;
    // Rows whose deletion is asked about first.
    QSet<IndexPath> asking;
    // Left at -1 unless a test sets them. With -1, automaticHeaderAndFooterHeights expects a title
    // header of 28 and a row of 44.
    int headerHeight = -1;
    int footerHeight = -1;
    int rowHeight = -1;

    int numberOfSections(TableView *) override { return int(sizes.size()); }
    int numberOfRowsInSection(TableView *, int section) override { return sizes[section]; }
    // Dequeues by the "Cell" identifier first. The text is set on every call because a reused cell
    // still carries the title of the row it showed before.
    TableViewCell *cellForRow(TableView *table, const IndexPath &path) override
    {
        ++cellsRequested;
        TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("Cell"));
        if (!cell) {
            ++cellsCreated;
            cell = new TableViewCell(TableViewCell::Style::Value1, QStringLiteral("Cell"));
        }
        cell->textLabel()->setText(QStringLiteral("%1.%2").arg(path.section).arg(path.row));
        return cell;
    }
    // These titles are what accessibleOrderIn reads for the section headers, "Section 0" and
    // "Section 1".
    QString titleForHeaderInSection(TableView *, int section) override { return QStringLiteral("Section %1").arg(section); }
    bool canEditRow(TableView *, const IndexPath &path) override { return editable.contains(path); }
    // Returns a question only for paths in asking. Every other editable row is deleted without
    // confirmation.
    std::optional<DeleteQuestion> deleteQuestion(TableView *, const IndexPath &path) override
    {
        if (!asking.contains(path))
            return std::nullopt;
        return DeleteQuestion{QStringLiteral("Delete Row?"), QStringLiteral("Row %1.%2 goes for good.")
                                                                 .arg(path.section)
                                                                 .arg(path.row)};
    }
    // The size shrinks before deleteRows, so the count the table can read back during the deletion
    // already excludes the removed row.
    void commitEditingStyle(TableView *table, TableViewCell::EditingStyle, const IndexPath &path) override
    {
        deleted << path;
        --sizes[path.section];
        table->deleteRows({path}, true);
    }

    int heightForRow(TableView *, const IndexPath &) override { return rowHeight; }
    int heightForHeaderInSection(TableView *, int) override { return headerHeight; }
    int heightForFooterInSection(TableView *, int) override { return footerHeight; }
    void didSelectRow(TableView *, const IndexPath &path) override { selected << path; }
};

// What Tab reaches inside the table, in order: a row by its title, a field by
// its object name.
QStringList tabStopsIn(TableView &table)
{
    // Returns titles for cells and object names for other widgets, in focus-chain order.
    QStringList stops;
    // Qt's focus chain is circular, so walking from the table's successor ends when the table
    // itself comes round again.
    for (QWidget *widget = table.nextInFocusChain(); widget != &table; widget = widget->nextInFocusChain()) {
        // Skips widgets outside the table, hidden ones such as cells parked for reuse, and widgets
        // that Tab cannot reach.
        if (!table.isAncestorOf(widget) || !widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        auto *cell = qobject_cast<TableViewCell *>(widget);
        stops << (cell ? cell->title() : widget->objectName());
    }
    return stops;
}

// What a screen reader meets walking the table's rows and section titles.
QStringList accessibleOrderIn(TableView &table)
{
    QStringList names;
    // Section titles and rows are read as children of the viewport's interface. A missing
    // interface yields an empty list because of the loop's null check.
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(table.viewport());
    for (int i = 0; area && i < area->childCount(); ++i) {
        QAccessibleInterface *child = area->child(i);
        // Children flagged invisible, such as parked cells, are left out so the list matches what
        // is on screen.
        if (!child->state().invisible)
            names << child->text(QAccessible::Name);
    }
    return names;
}

// The three ways a deletion is started: the accessible delete action, the Delete key on a focused
// row, and edit mode's delete button.
enum class RowAction { AccessibleDelete, DeleteKey, EditModeButton };

} // namespace

// Both types travel in QTest columns, so both need registration.
Q_DECLARE_METATYPE(RowAction)
Q_DECLARE_METATYPE(IndexPath)

class TableViewTest : public QObject
{
    Q_OBJECT

private:
    // The source and delegate must be set before reloadData, and the size before the reload, so
    // the table knows how many rows fit. The default of 440 shows ten 44-point rows.
    static void showTable(TableView &table, Rows &rows, int height = 440)
    {
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.resize(320, height);
        table.show();
        table.reloadData();
    }

private Q_SLOTS:
    // A name longer than the row is cut with "…" inside the row, in every
    // style, and stays whole for screen readers.
    void longTextIsCutWithAnEllipsis_data()
    {
        // Stored as an int and cast back in the test, which keeps the column free of a registered
        // enum type.
        QTest::addColumn<int>("style");
        QTest::newRow("default") << int(TableViewCell::Style::Default);
        QTest::newRow("value 1") << int(TableViewCell::Style::Value1);
        QTest::newRow("subtitle") << int(TableViewCell::Style::Subtitle);
    }

    void longTextIsCutWithAnEllipsis()
    {
        QFETCH(int, style);
        TableViewCell cell(static_cast<TableViewCell::Style>(style));
        // Nine copies make a title many times wider than the 320-point cell, so every style has to
        // cut it.
        const QString name = QStringLiteral("Wlodawa-Hrubieszow Weather Station ").repeated(9);
        cell.textLabel()->setText(name);
        // Set only where the style provides a detail label; the pointer is checked because a style
        // may have none.
        if (QLabel *detail = cell.detailTextLabel())
            detail->setText(QStringLiteral("12 kB"));
        cell.setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        cell.resize(320, 44);
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));

        // The title label must be an ElidingLabel: it keeps the full text while showing a
        // shortened line.
        auto *label = qobject_cast<ElidingLabel *>(cell.textLabel());
        QVERIFY(label);
        QCOMPARE(label->text(), name);
        QCOMPARE(cell.title(), name);
        // shownLines gives the lines as drawn. The first must end in "…" and still fit the label's
        // width.
        const QString shown = label->shownLines().constFirst();
        QVERIFY2(shown.endsWith(QStringLiteral("…")), qPrintable(shown));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->width());
        // The label's rectangle is mapped into cell coordinates, so containment is tested against
        // the cell and not the label's parent.
        const QRect inCell(label->mapTo(&cell, QPoint(0, 0)), label->size());
        QVERIFY2(cell.rect().contains(inCell), qPrintable(QStringLiteral("%1 wide").arg(inCell.right())));
        if (QLabel *detail = cell.detailTextLabel()) {
            const QRect detailInCell(detail->mapTo(&cell, QPoint(0, 0)), detail->size());
            QVERIFY(cell.rect().contains(detailInCell));
            // Title and detail may share space only in the Subtitle style; the other styles must
            // keep them apart.
            QVERIFY(!detailInCell.intersects(inCell) || style == int(TableViewCell::Style::Subtitle));
        }
        // A minimum width below 320 keeps the long title from forcing the cell wider than the
        // table.
        QVERIFY(label->minimumSizeHint().width() < 320);
    }

    void rectForRow_data()
    {
        // The fake sections have 3 and 2 rows. Each case sets header, footer and row heights, then
        // expects a row's top and height.
        QTest::addColumn<int>("headerHeight");
        QTest::addColumn<int>("footerHeight");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("expectedTop");
        QTest::addColumn<int>("expectedHeight");

        // Sections of 3 and 2 rows.
        QTest::newRow("first row below header") << 28 << 0 << 44 << 0 << 0 << 28 << 44;
        // Header 28 plus two rows of 44 puts the third row's top at 116.
        QTest::newRow("third row") << 28 << 0 << 44 << 0 << 2 << 28 + 88 << 44;
        // Header 28, three rows of 132, footer 20 and the second header 28 give a top of 208.
        QTest::newRow("second section after footer") << 28 << 20 << 44 << 1 << 0 << 28 + 132 + 20 + 28 << 44;
        // With no headers or footers, row {1, 1} follows three rows of section 0 and one of
        // section 1: 4 × 88 = 352.
        QTest::newRow("tall rows, no headers") << 0 << 0 << 88 << 1 << 1 << 4 * 88 << 88;
        // Section 1 has only rows 0 and 1, so row 2 gets an empty rectangle with top 0 and height
        // 0.
        QTest::newRow("missing row") << 28 << 0 << 44 << 1 << 2 << 0 << 0;
    }

    void rectForRow()
    {
        QFETCH(int, headerHeight);
        QFETCH(int, footerHeight);
        QFETCH(int, rowHeight);
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(int, expectedTop);
        QFETCH(int, expectedHeight);

        Rows rows;
        rows.sizes = {3, 2};
        rows.headerHeight = headerHeight;
        rows.footerHeight = footerHeight;
        rows.rowHeight = rowHeight;
        TableView table;
        // A 1000-point table holds every row in every case, so each row has a live cell to compare
        // against.
        showTable(table, rows, 1000);
        const QRect rect = table.rectForRow({section, row});
        QCOMPARE(rect.top(), expectedTop);
        QCOMPARE(rect.height(), expectedHeight);
        // Skipped for the missing row, which has neither a point to hit nor a cell.
        if (expectedHeight > 0) {
            // The hit test at the row's centre must give back the same path, and the live cell
            // must sit exactly on the reported rectangle.
            QCOMPARE(table.indexPathForRowAt(rect.center()), std::optional<IndexPath>(IndexPath{section, row}));
            QCOMPARE(table.cellForRow({section, row})->geometry(), rect);
        }
    }

    void rectForRowFollowsScrolling()
    {
        Rows rows;
        rows.sizes = {100};
        TableView table;
        showTable(table, rows, 220);
        // Row 50 lies thousands of points down the content. Scrolled to the top, its rectangle is
        // expected at 0, so rectForRow reports positions relative to what is shown.
        table.scrollToRow({0, 50}, TableView::ScrollPosition::Top, false);
        QCOMPARE(table.rectForRow({0, 50}).top(), 0);
        QCOMPARE(UiProbe().cellText(&table, {0, 50}), QStringLiteral("0.50"));
    }

    void automaticHeaderAndFooterHeights()
    {
        struct Footers : Rows
        {
            // Section 0's footer has an explicit height of 40. Section 1's has only a minimum
            // height, and the table is expected to honour that 33.
            QWidget *viewForFooterInSection(TableView *, int section) override
            {
                auto *footer = new QWidget;
                if (section == 0)
                    footer->resize(320, 40);
                else
                    footer->setMinimumHeight(33);
                return footer;
            }
        };
        Footers rows;
        rows.sizes = {1, 1};
        TableView table;
        showTable(table, rows, 1000);
        // Title header 28 + row 44 + footer 40, then title header 28.
        QCOMPARE(table.rectForRow({1, 0}).top(), 28 + 44 + 40 + 28);
        QCOMPARE(table.footerView(1)->geometry().height(), 33);
        // With no header view supplied, the header is a QLabel showing the source's title.
        QCOMPARE(qobject_cast<QLabel *>(table.headerView(1))->text(), QStringLiteral("Section 1"));
    }

    void thousandsOfRowsMakeOnlyVisibleCells()
    {
        Rows rows;
        rows.sizes = {5000};
        TableView table;
        showTable(table, rows, 440);
        // showTable has already loaded once, so the counter is reset to count only the second
        // reload.
        rows.cellsRequested = 0;
        table.reloadData();
        // 440 points of 44-point rows show ten rows, plus one partly shown: at most 11 requests.
        QVERIFY2(rows.cellsRequested <= 11, qPrintable(QString::number(rows.cellsRequested)));
        table.scrollToRow({0, 4999}, TableView::ScrollPosition::Bottom, false);
        QCOMPARE(UiProbe().cellText(&table, {0, 4999}), QStringLiteral("0.4999"));
        // About 52 jumps spread over all 5000 rows. With reuse the cells built stay within two
        // screenfuls, 24.
        for (int row = 0; row < 5000; row += 97)
            table.scrollToRow({0, row}, TableView::ScrollPosition::Middle, false);
        QVERIFY2(rows.cellsCreated <= 24, qPrintable(QString::number(rows.cellsCreated)));
        QVERIFY(table.visibleCells().size() <= 12);
    }

    void tapSelectsAndDeselectRowClears()
    {
        Rows rows;
        rows.sizes = {3};
        TableView table;
        showTable(table, rows);
        // tapRow reports whether it reached the row; the delegate must then have received exactly
        // {0, 2}.
        QVERIFY(UiProbe().tapRow(&table, {0, 2}));
        QCOMPARE(rows.selected, (QList<IndexPath>{IndexPath{0, 2}}));
        QCOMPARE(table.indexPathForSelectedRow(), std::optional<IndexPath>(IndexPath{0, 2}));
        QVERIFY(table.cellForRow({0, 2})->isSelected());
        // Deselecting must clear both the table's selected path and the cell's own flag.
        table.deselectRow({0, 2}, true);
        QVERIFY(!table.indexPathForSelectedRow());
        QVERIFY(!table.cellForRow({0, 2})->isSelected());
    }

    // A tap moves the focus ring along its list to the row tapped, so it
    // never marks a row other than the one chosen; a field beside the list
    // keeps the focus (the typing goes on).
    void tapTakesTheFocusOnlyFromAnotherRow_data()
    {
        QTest::addColumn<bool>("fromField");
        QTest::newRow("from a row") << false;
        QTest::newRow("from a field") << true;
    }

    void tapTakesTheFocusOnlyFromAnotherRow()
    {
        QFETCH(bool, fromField);
        Rows rows;
        rows.sizes = {3};
        QWidget window;
        auto *field = new QLineEdit(&window);
        field->setGeometry(0, 0, 320, 30);
        auto *table = new TableView(TableView::Style::Plain, &window);
        table->setGeometry(0, 40, 320, 400);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window.resize(320, 440);
        window.show();
        table->reloadData();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus starts either in the field above the table or on row 0.0. The cast gives both
        // branches of the conditional a common type.
        QWidget *before = fromField ? static_cast<QWidget *>(field) : table->cellForRow({0, 0});
        before->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), before);

        TableViewCell *tapped = table->cellForRow({0, 2});
        // The click goes to the cell's centre in the cell's own coordinates.
        QTest::mouseClick(tapped, Qt::LeftButton, {}, tapped->rect().center());
        QCOMPARE(rows.selected, (QList<IndexPath>{IndexPath{0, 2}}));
        // From a row the focus moves to the tapped row; from the field it stays in the field.
        QCOMPARE(QApplication::focusWidget(), fromField ? before : static_cast<QWidget *>(tapped));
    }

    void editModeDeletesOnlyEditableRows()
    {
        Rows rows;
        rows.sizes = {2, 3};
        rows.editable = {IndexPath{1, 1}};
        TableView table;
        showTable(table, rows);
        // Yields a delete button only when one exists in the cell and is visible within the table,
        // so a hidden button counts as absent.
        auto deleteButton = [&](const IndexPath &path) {
            auto *button = table.cellForRow(path)->findChild<QPushButton *>(QStringLiteral("tableCellDeleteButton"));
            return button && button->isVisibleTo(&table) ? button : nullptr;
        };
        // Outside edit mode even an editable row shows no delete button.
        QVERIFY(!deleteButton({1, 1}));

        table.setEditing(true, true);
        QVERIFY(!deleteButton({0, 0}));
        QVERIFY(!deleteButton({1, 0}));
        // Only rows that canEditRow allows enter the editing state.
        QVERIFY(table.cellForRow({1, 1})->isEditing());
        QVERIFY(!table.cellForRow({1, 0})->isEditing());
        // Rows are not selected while editing.
        UiProbe().tapRow(&table, {1, 1});
        // The tap made while editing must not reach didSelectRow.
        QVERIFY(rows.selected.isEmpty());

        // The click runs Rows::commitEditingStyle, which records the path, shrinks section 1 and
        // deletes the row.
        deleteButton({1, 1})->click();
        QCOMPARE(rows.deleted, (QList<IndexPath>{IndexPath{1, 1}}));
        QCOMPARE(table.numberOfRows(1), 2);
        // Section 1 now has rows 0 and 1. The cell at {1, 1} is labelled from its new path, so it
        // reads "1.1" again.
        QCOMPARE(UiProbe().cellText(&table, {1, 1}), QStringLiteral("1.1"));

        table.setEditing(false, true);
        QVERIFY(!table.cellForRow({1, 1})->isEditing());
        QVERIFY(!deleteButton({1, 1}));
    }

    // What a context menu or edit mode offers is there for a screen reader and
    // the keyboard too, on the rows that can be deleted only.
    void rowDeletionWithoutAMouse_data()
    {
        QTest::addColumn<RowAction>("action");
        QTest::addColumn<IndexPath>("row");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("accessible action") << RowAction::AccessibleDelete << IndexPath{1, 1} << true;
        QTest::newRow("Delete key") << RowAction::DeleteKey << IndexPath{1, 1} << true;
        QTest::newRow("accessible action, fixed row") << RowAction::AccessibleDelete << IndexPath{1, 0} << false;
        QTest::newRow("Delete key, fixed row") << RowAction::DeleteKey << IndexPath{1, 0} << false;
    }

    void rowDeletionWithoutAMouse()
    {
        QFETCH(RowAction, action);
        QFETCH(IndexPath, row);
        QFETCH(bool, deletes);
        Rows rows;
        rows.sizes = {2, 3};
        rows.editable = {IndexPath{1, 1}};
        TableView table;
        showTable(table, rows);
        // The window must be active so the Delete key reaches the focused row.
        QApplication::setActiveWindow(&table);
        QVERIFY(QTest::qWaitForWindowActive(&table));
        TableViewCell *cell = table.cellForRow(row);
        QVERIFY(cell);
        QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(cell)->actionInterface();
        // The accessible delete action is listed exactly when the row can be deleted.
        QCOMPARE(actions->actionNames().contains(TableViewCellAccessible::deleteAction()), deletes);

        switch (action) {
        case RowAction::AccessibleDelete:
            actions->doAction(TableViewCellAccessible::deleteAction());
            break;
        case RowAction::DeleteKey:
            cell->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell));
            // Sent to the window so that Qt delivers the key to the focused cell, as a real key
            // press would be.
            QTest::keyClick(table.windowHandle(), Qt::Key_Delete);
            break;
        }
        QCOMPARE(rows.deleted, deletes ? QList<IndexPath>{row} : QList<IndexPath>{});
        // Section 1 starts with 3 rows and drops to 2 only when the row is deleted.
        QCOMPARE(table.numberOfRows(1), deletes ? 2 : 3);
    }

    // A row that holds what cannot be got back asks before it goes, however
    // its deletion is asked for; only the destructive answer deletes, and it
    // is not the one Return gives.
    void aRowThatAsksGoesOnlyOnItsAnswer_data()
    {
        QTest::addColumn<RowAction>("action");
        // A button's title, or empty for Return (the question's default).
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deletes");
        // Three ways of asking times three answers gives nine rows.
        const QList<std::pair<const char *, RowAction>> actions{{"accessible action", RowAction::AccessibleDelete},
                                                                {"Delete key", RowAction::DeleteKey},
                                                                {"edit mode", RowAction::EditModeButton}};
        for (const auto &[name, action] : actions) {
            QTest::addRow("%s, Cancel", name) << action << QStringLiteral("Cancel") << false;
            QTest::addRow("%s, Return", name) << action << QString() << false;
            QTest::addRow("%s, Delete", name) << action << QStringLiteral("Delete") << true;
        }
    }

    void aRowThatAsksGoesOnlyOnItsAnswer()
    {
        QFETCH(RowAction, action);
        QFETCH(QString, answer);
        QFETCH(bool, deletes);
        Rows rows;
        rows.sizes = {2, 3};
        // Row {0, 0} is editable but asks nothing; it serves the deletion at the end of the test,
        // which must go through without a question.
        rows.editable = {IndexPath{0, 0}, IndexPath{1, 1}};
        rows.asking = {IndexPath{1, 1}};
        TableView table;
        showTable(table, rows);
        QApplication::setActiveWindow(&table);
        QVERIFY(QTest::qWaitForWindowActive(&table));
        const IndexPath row{1, 1};
        TableViewCell *cell = table.cellForRow(row);
        QVERIFY(cell);
        switch (action) {
        case RowAction::AccessibleDelete:
            QAccessible::queryAccessibleInterface(cell)->actionInterface()->doAction(
                TableViewCellAccessible::deleteAction());
            break;
        case RowAction::DeleteKey:
            cell->setFocus(Qt::TabFocusReason);
            QTest::keyClick(table.windowHandle(), Qt::Key_Delete);
            break;
        case RowAction::EditModeButton:
            // Not animated, so the delete button is in place before it is clicked.
            table.setEditing(true, false);
            cell->findChild<QPushButton *>(QStringLiteral("tableCellDeleteButton"))->click();
            break;
        }
        UiProbe probe(&table);
        QVERIFY(probe.alert());
        QCOMPARE(probe.alert()->title(), QStringLiteral("Delete Row?"));
        QCOMPARE(probe.alert()->message(), QStringLiteral("Row 1.1 goes for good."));
        // The order of the answers is checked as Cancel, then Delete.
        QCOMPARE(probe.alertButtonTitles(), (QStringList{"Cancel", "Delete"}));
        QVERIFY(rows.deleted.isEmpty());
        // A second Delete while the question shows asks nothing more.
        QVERIFY(table.deleteRow(row));
        QVERIFY(rows.deleted.isEmpty());

        // An empty answer stands for Return, which must not be the destructive choice.
        QVERIFY(probe.answerAlert(answer));
        QCOMPARE(rows.deleted, deletes ? QList<IndexPath>{row} : QList<IndexPath>{});
        QCOMPARE(table.numberOfRows(1), deletes ? 2 : 3);

        // A row without a question goes at once.
        QVERIFY(table.deleteRow({0, 0}));
        QVERIFY(!probe.alert());
        QCOMPARE(rows.deleted.last(), (IndexPath{0, 0}));
        QCOMPARE(table.numberOfRows(0), 1);
    }

    // The rows were read again while the question showed: the place asked
    // about may hold another item now, so the answer deletes nothing.
    void aQuestionOutlivedByAReloadDeletesNothing()
    {
        Rows rows;
        rows.sizes = {3};
        rows.editable = {IndexPath{0, 1}};
        // The only editable row also asks, so deleteRow raises the question instead of deleting.
        rows.asking = rows.editable;
        TableView table;
        showTable(table, rows);
        QVERIFY(table.deleteRow({0, 1}));
        UiProbe probe(&table);
        QVERIFY(probe.alert());
        // Reloading while the question is open must cancel the pending deletion.
        table.reloadData();
        QVERIFY(probe.pressAlertButton(QStringLiteral("Delete")));
        QVERIFY(rows.deleted.isEmpty());
        // The section keeps its 3 rows, confirming that the answer did nothing.
        QCOMPARE(table.numberOfRows(0), 3);
    }

    // Reused cells come back in another order; Tab and a screen reader still
    // meet the rows as they are shown.
    void keyboardAndScreenReaderFollowTheRowsAfterAReload()
    {
        Rows rows;
        rows.sizes = {3, 2};
        TableView table;
        showTable(table, rows);
        // Headers are included in the screen-reader order; Tab reaches rows only.
        const QStringList shown{"Section 0", "0.0", "0.1", "0.2", "Section 1", "1.0", "1.1"};
        // The order is checked on the first load and after two reloads, each of which can hand
        // reused cells back in a different order.
        for (int reload = 0; reload < 3; ++reload) {
            QCOMPARE(accessibleOrderIn(table), shown);
            QCOMPARE(tabStopsIn(table), (QStringList{"0.0", "0.1", "0.2", "1.0", "1.1"}));
            table.reloadData();
        }
    }

    // A row that is only a frame for its field is reached in its field; a row
    // that does something on its own stays a stop.
    void rowHoldingAFieldIsNotAStopOfItsOwn()
    {
        // Section 0 rows hold a field and show no selection; section 1 rows are plain.
        struct FieldRows : Rows
        {
            TableViewCell *cellForRow(TableView *, const IndexPath &path) override
            {
                auto *cell = new TableViewCell;
                cell->textLabel()->setText(QStringLiteral("%1.%2").arg(path.section).arg(path.row));
                if (path.section == 0) {
                    auto *field = new QLineEdit(cell->contentView());
                    field->setObjectName(QStringLiteral("field%1").arg(path.row));
                    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
                }
                return cell;
            }
        };
        FieldRows rows;
        rows.sizes = {2, 1};
        TableView table;
        showTable(table, rows);
        // The fields of rows 0.0 and 0.1 take the place of their rows, while row 1.0 is reached
        // itself.
        QCOMPARE(tabStopsIn(table), (QStringList{"field0", "field1", "1.0"}));
    }

    // Up and Down go from row to row, Page Up, Page Down, Home and End further,
    // across sections and into rows scrolled out of view, and stop at the
    // ends; the row with the focus shows it; keys the rows do not use
    // (Alt+Left, going back) reach the screen.
    void keyboardWalksTheRows()
    {
        // Records every key combination that reaches the widget around the table.
        struct Screen : QWidget
        {
            QList<QKeyCombination> keys;
            void keyPressEvent(QKeyEvent *event) override { keys << event->keyCombination(); }
        } screen;
        Rows rows;
        // Three rows, then 30, so moves cross a section boundary and reach rows well beyond the
        // 200-point view.
        rows.sizes = {3, 30};
        auto *table = new TableView(TableView::Style::Plain, &screen);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        screen.resize(320, 200);
        table->resize(320, 200);
        screen.show();
        QApplication::setActiveWindow(&screen);
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        table->reloadData();
        QCoreApplication::processEvents();

        auto focusedRow = [] {
            auto *cell = qobject_cast<TableViewCell *>(QApplication::focusWidget());
            return cell ? cell->title() : QString();
        };
        // At row 0.0, Up has nowhere to go and the focus is expected to stay on 0.0.
        table->cellForRow({0, 0})->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(focusedRow(), QStringLiteral("0.0"));
        // Three Downs go 0.1, 0.2, then across the section boundary to 1.0.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(focusedRow(), QStringLiteral("1.0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(focusedRow(), QStringLiteral("0.2"));
        // From 0.2, 31 Downs reach 1.29. The rest are expected to leave the focus on the last row.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(focusedRow(), QStringLiteral("1.29"));
        QWidget *last = QApplication::focusWidget();
        // The focused last row must lie wholly inside the viewport, so the list scrolled to it.
        QVERIFY(table->viewport()->rect().contains(QRect(last->mapTo(table->viewport(), QPoint()), last->size())));
        QVERIFY2(AccessibilityAudit::focusMarkFindings(table).isEmpty(),
                 qPrintable(AccessibilityAudit::focusMarkFindings(table).join(u'\n')));

        // Home and End go to either end; Page Up and Page Down by the rows the
        // list shows less one (200 points of 44-point rows: 3), across sections.
        const QList<std::pair<Qt::Key, QString>> pages{{Qt::Key_Home, "0.0"},     {Qt::Key_PageDown, "1.0"},
                                                       {Qt::Key_PageDown, "1.3"}, {Qt::Key_PageUp, "1.0"},
                                                       {Qt::Key_PageUp, "0.0"},   {Qt::Key_PageUp, "0.0"},
                                                       {Qt::Key_End, "1.29"},     {Qt::Key_PageDown, "1.29"},
                                                       {Qt::Key_Home, "0.0"}};
        // From 0.0, Page Down moves three rows (0.1, 0.2, 1.0); a second press reaches 1.3. Page
        // Up at 0.0 and Page Down at 1.29 do nothing.
        for (const auto &[key, row] : pages) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(focusedRow(), row);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(table->viewport()->rect().contains(
                QRect(focused->mapTo(table->viewport(), QPoint()), focused->size())));
        }

        // Alt+Left is not a key the rows use, so it is expected to reach the surrounding widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        // The rows kept every key that moves; the screen gets Alt+Left (after the Alt key itself).
        QCOMPARE(screen.keys.size(), 2);
        // The last key the screen sees must be Alt+Left itself; the first of the two is the Alt
        // key alone.
        QCOMPARE(screen.keys.last(), Qt::AltModifier | Qt::Key_Left);
    }

    // Tab into a row cut by the edge of the list brings it into view, as Up
    // and Down do, so a keyboard user sees where the focus went; of a row
    // taller than the list, the part that has the focus.
    void tabBringsTheRowItReachesIntoView_data()
    {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("fieldTop");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // With 44-point rows the fourth row, holding field3, is only half in view when the focus
        // leaves field2.
        QTest::newRow("a row half out of view") << 44 << 8 << "field2" << "field3";
        // With 300-point rows the field sits at 250 in row 0, below the part of the row that fits
        // in the list.
        QTest::newRow("a field low in a tall row") << 300 << 250 << "above" << "field0";
    }

    void tabBringsTheRowItReachesIntoView()
    {
        QFETCH(int, rowHeight);
        QFETCH(int, fieldTop);
        QFETCH(QString, from);
        QFETCH(QString, to);
        struct FieldRows : Rows
        {
            // Each row's field is placed at this offset from the top of its row.
            int fieldTop = 0;
            TableViewCell *cellForRow(TableView *, const IndexPath &path) override
            {
                auto *cell = new TableViewCell;
                auto *field = new QLineEdit(cell->contentView());
                field->setObjectName(QStringLiteral("field%1").arg(path.row));
                field->setGeometry(8, fieldTop, 200, 28);
                cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
                return cell;
            }
        } rows;
        rows.sizes = {10};
        rows.rowHeight = rowHeight;
        rows.fieldTop = fieldTop;
        QWidget screen;
        auto *above = new QLineEdit(&screen);
        above->setObjectName(QStringLiteral("above"));
        above->setGeometry(0, 0, 320, 30);
        auto *table = new TableView(TableView::Style::Plain, &screen);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        // Under its section title, the list shows three rows and a half.
        table->setGeometry(0, 40, 320, 190);
        screen.resize(320, 230);
        screen.show();
        QApplication::setActiveWindow(&screen);
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        table->reloadData();
        QWidget *start = nullptr;
        // Several widgets can carry the same object name, so the last visible one is taken.
        for (QWidget *widget : screen.findChildren<QWidget *>(from)) {
            if (widget->isVisible())
                start = widget;
        }
        QVERIFY(start);
        start->setFocus(Qt::TabFocusReason);

        QTest::keyClick(start, Qt::Key_Tab);

        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), to);
        // The whole row when it fits, else the field.
        QWidget *row = focus;
        // Walks up from the focused field to the cell that holds it.
        while (!qobject_cast<TableViewCell *>(row))
            row = row->parentWidget();
        // A row no taller than the viewport must be wholly in view; a taller row needs only its
        // focused field in view.
        QWidget *shown = row->height() <= table->viewport()->height() ? row : focus;
        const QRect place(shown->mapTo(table->viewport(), QPoint()), shown->size());
        QVERIFY2(table->viewport()->rect().contains(place),
                 qPrintable(QStringLiteral("%1 from %2 to %3")
                                .arg(shown->objectName())
                                .arg(place.top())
                                .arg(place.bottom())));
    }

    void cellsWithoutReuseIdentifierGoWhenReplaced()
    {
        // These cells have no reuse identifier, and QPointer records when each one is destroyed.
        struct Fresh : Rows
        {
            QList<QPointer<TableViewCell>> made;
            TableViewCell *cellForRow(TableView *, const IndexPath &) override
            {
                made << new TableViewCell;
                return made.last();
            }
        };
        Fresh rows;
        rows.sizes = {2};
        TableView table;
        showTable(table, rows);
        const QPointer<TableViewCell> first = rows.made.first();
        table.reloadData();
        // The replaced cells are deleted only once deferred deletions are processed, so they are
        // flushed before checking.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        // After the reload two new cells show the two rows.
        QCOMPARE(table.visibleCells().size(), 2);
    }
};

// Runs every test slot of the class inside a QApplication.
QTEST_MAIN(TableViewTest)
#include "tst_tableview.moc"
