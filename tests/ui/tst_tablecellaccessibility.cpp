/*
 * Checks, through Qt's accessibility interfaces, that a table row reads to a screen reader as a
 * selectable ListItem. Its name, description and checked state come from the row's labels, its
 * checkmark accessory, or a name set by the screen. LookingRows acts as both data source and
 * delegate: it builds a cell for each RowLook and records the paths the table reports as selected.
 * Each case puts a plain "First" row ahead of the row under test, edits the table if asked, and
 * fires the press action. It then compares the recorded selection, the table's selected path, and
 * the row's selected state. A second test renames a cell after the table has it and expects the
 * name to follow.
 */
#include "platform/UserDefaults.h"
#include "ui/LabelSwitchViewCell.h"
#include "ui/TableView.h"

#include <QAccessible>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct RowLook
{
    // Defaults let the data rows leave trailing members out of the brace initialiser. The switch
    // row is the only one that spells out every member.
    TableViewCell::Style style = TableViewCell::Style::Default;
    QString title;
    QString detail;
    TableViewCell::AccessoryType accessory = TableViewCell::AccessoryType::None;
    QString accessibleName; // set by the screen, when not empty
    bool labelSwitch = false; // a LabelSwitchViewCell showing title in its own label
};

// One section of rows that look as given; records the rows selected.
class LookingRows : public TableViewDataSource, public TableViewDelegate
{
public:
    // Read by the table through numberOfRowsInSection and cellForRow; one section only, so the
    // section argument is ignored.
    QList<RowLook> looks;
    // Filled only by didSelectRow, so it shows whether a press reached the delegate as a tap
    // would.
    QList<IndexPath> selected;

    int numberOfRowsInSection(TableView *, int) override { return int(looks.size()); }
    // Builds a fresh cell on every call with no reuse, so each cell shows exactly its own look.
    TableViewCell *cellForRow(TableView *, const IndexPath &path) override
    {
        const RowLook &look = looks[path.row];
        // The switch cell takes only the title from the look. Style, detail, accessory and
        // accessible name are not applied to it.
        if (look.labelSwitch) {
            auto *cell = new LabelSwitchViewCell(m_defaults);
            cell->setData({look.title, true, QStringLiteral("switchKey")});
            return cell;
        }
        auto *cell = new TableViewCell(look.style);
        cell->textLabel()->setText(look.title);
        // The detail label is written only when there is a detail. The rows that carry one use the
        // Value1 or Subtitle style.
        if (!look.detail.isEmpty())
            cell->detailTextLabel()->setText(look.detail);
        cell->setAccessoryType(look.accessory);
        // An empty accessibleName leaves the cell's name to come from its title label, as in every
        // row but "name given by the screen".
        if (!look.accessibleName.isEmpty())
            cell->setAccessibleName(look.accessibleName);
        return cell;
    }
    void didSelectRow(TableView *, const IndexPath &path) override { selected << path; }

private:
    // Declared before m_defaults on purpose: members are built in declaration order, so the folder
    // exists when its path is handed to UserDefaults.
    QTemporaryDir m_folder;
    UserDefaults m_defaults{m_folder.filePath(QStringLiteral("defaults.plist"))};
};

} // namespace

// Lets a QTest column carry a whole RowLook.
Q_DECLARE_METATYPE(RowLook)

// A screen reader sees each row of a table as a list item it can press, and a
// press does what a tap does.
class TableCellAccessibilityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The columns in order are name, description, checked, then whether a press selects the row.
    void rowIsAPressableListItem_data()
    {
        using Style = TableViewCell::Style;
        using Accessory = TableViewCell::AccessoryType;
        QTest::addColumn<RowLook>("look");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("pressSelects");
        // Whether the row then reads as selected: a switch row never shows a selection.
        QTest::addColumn<bool>("showsSelection");

        // A disclosure indicator adds nothing to what is read: name "Settings", empty description,
        // not checked.
        QTest::newRow("menu row") << RowLook{Style::Default, "Settings", {}, Accessory::DisclosureIndicator, {}}
                                  << false << "Settings" << "" << false << true << true;
        // Value1 and Subtitle rows read their detail label as the description.
        QTest::newRow("value row") << RowLook{Style::Value1, "Size", "10 KB", Accessory::None, {}} << false
                                   << "Size" << "10 KB" << false << true << true;
        QTest::newRow("subtitle row") << RowLook{Style::Subtitle, "Inbox", "3 new", Accessory::None, {}} << false
                                      << "Inbox" << "3 new" << false << true << true;
        // The checkmark accessory is the only source of the checked state here.
        QTest::newRow("checked row") << RowLook{Style::Default, "Wi-Fi", {}, Accessory::Checkmark, {}} << false
                                     << "Wi-Fi" << "" << true << true << true;
        // The screen's name "Add account" replaces the "+" title when read aloud.
        QTest::newRow("name given by the screen")
            << RowLook{Style::Default, "+", {}, Accessory::None, "Add account"} << false << "Add account" << ""
            << false << true << true;
        // The press selects the row through the delegate, yet the row is expected not to read as
        // selected afterwards.
        QTest::newRow("switch row") << RowLook{Style::Default, "Use metric units", {}, Accessory::None, {}, true}
                                    << false << "Use metric units" << "" << false << true << false;
        // As with a tap, a table that edits selects no row.
        QTest::newRow("while the table edits") << RowLook{Style::Default, "Mail", {}, Accessory::None, {}} << true
                                               << "Mail" << "" << false << false << false;
    }

    void rowIsAPressableListItem()
    {
        QFETCH(RowLook, look);
        QFETCH(bool, editing);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, checked);
        QFETCH(bool, pressSelects);
        QFETCH(bool, showsSelection);

        LookingRows rows;
        // The "First" row takes index 0, so the row under test is {0, 1}. A press that selected
        // the wrong row would then show up in rows.selected.
        rows.looks = {RowLook{TableViewCell::Style::Default, "First", {}, {}, {}}, look};
        TableView table;
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.resize(320, 440);
        table.show();
        table.reloadData();
        // Editing is switched on after the reload, without animation, so it is in force before the
        // press.
        table.setEditing(editing, false);
        const IndexPath path{0, 1};
        TableViewCell *cell = table.cellForRow(path);
        QVERIFY(cell);

        // The interface comes from the cell widget itself, the object a screen reader meets for
        // the row.
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(cell);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), name);
        QCOMPARE(row->text(QAccessible::Description), description);
        QVERIFY(row->state().selectable);
        // Checked before the press, so the selected state compared at the end is caused by the
        // press alone.
        QVERIFY(!row->state().selected);
        QCOMPARE(bool(row->state().checked), checked);

        QAccessibleActionInterface *actions = row->actionInterface();
        QVERIFY(actions);
        // The first action is the one a screen reader runs on a double tap.
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
        // Fired by name, not by index, after the name has been checked to be first in the list.
        actions->doAction(QAccessibleActionInterface::pressAction());

        // A selecting press reports exactly one path, {0, 1}. A press while editing reports none.
        QCOMPARE(rows.selected, pressSelects ? QList<IndexPath>{path} : QList<IndexPath>{});
        QCOMPARE(table.indexPathForSelectedRow().has_value(), pressSelects);
        // Differs from pressSelects only for the switch row, which is selected yet does not read
        // as selected.
        QCOMPARE(bool(row->state().selected), showsSelection);
    }

    // Labels a screen changes after handing out the cell are read as they are now.
    void nameFollowsTheTitle()
    {
        // No delegate is set in this test, since nothing is pressed.
        LookingRows rows;
        rows.looks = {RowLook{TableViewCell::Style::Default, "Connect", {}, {}, {}}};
        TableView table;
        table.setDataSource(&rows);
        table.resize(320, 440);
        table.show();
        table.reloadData();
        // The cell is taken from the table after the reload, so the rename happens after the table
        // has the cell.
        TableViewCell *cell = table.cellForRow({0, 0});
        QVERIFY(cell);
        cell->textLabel()->setText(QStringLiteral("Disconnect"));
        // The accessible interface is queried only after the rename and is expected to read the
        // label's current text.
        QCOMPARE(QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Name), QStringLiteral("Disconnect"));
    }
};

QTEST_MAIN(TableCellAccessibilityTest)
#include "tst_tablecellaccessibility.moc"
