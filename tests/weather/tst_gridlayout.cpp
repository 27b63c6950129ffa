/*
 * Exercises the weather grid layout through a real CollectionView: a small data source class
 * builds the view, answers for cells and section bands, and reads frames back from the layout.
 * Section 0 is the time row, 72 points high; each later section is a 25-point band followed by a
 * 36-point row, and every column is 100 points wide. The tests check those frames and the content
 * size, that the time row and bands stay pinned while scrolling, and that cells are reused with
 * only visible ones kept. They also check how icon numbers map to image names.
 */
#include "screens/weather/WeatherIcons.h"
#include "screens/weather/weatherCollectionCells.h"
#include "screens/weather/weatherCollectionViewLayout.h"
#include "ui/CollectionView.h"

#include <QLabel>
#include <QTest>

namespace {

// A grid with the given number of items per section (section 0: the time row).
class Grid : public CollectionViewDataSource
{
public:
    // Builds the view with a weatherCollectionViewLayout and registers the three reuse identifiers
    // that the callbacks below dequeue. Data is loaded only after the data source and the size are
    // set, so the first layout pass sees both.
    explicit Grid(QList<int> items, QSize size = {300, 200})
        : items(std::move(items))
        , view(std::make_unique<weatherCollectionViewLayout>())
    {
        view.registerCell("iconCellID", [] { return new weatherCollectionIconCell; });
        view.registerCell("weatherCellID", [] { return new weatherCollectionViewCell; });
        view.registerSupplementaryView(CollectionView::sectionHeaderKind, "weatherHeaderID",
                                       [] { return new collectionHeaderView; });
        view.setDataSource(this);
        // Viewport and widget get the same size, so a 300-wide grid shows exactly three 100-point
        // columns when aligned.
        view.viewport()->resize(size);
        view.resize(size);
        view.show();
        view.reloadData();
    }

    int numberOfSections(CollectionView *) override { return int(items.size()); }
    int numberOfItemsInSection(CollectionView *, int section) override { return items.value(section); }
    CollectionReusableView *cellForItem(CollectionView *grid, const IndexPath &path) override
    {
        // Counts every request the view makes for a cell.
        ++cellsAsked;
        // Section 0 gets icon cells labelled with their column; every other section gets plain
        // cells titled section/row, e.g. "2/5".
        if (path.section == 0) {
            auto *cell = static_cast<weatherCollectionIconCell *>(grid->dequeueReusableCell("iconCellID"));
            cell->dateLabel()->setText(QString::number(path.row));
            return cell;
        }
        auto *cell = static_cast<weatherCollectionViewCell *>(grid->dequeueReusableCell("weatherCellID"));
        cell->setTitle(QStringLiteral("%1/%2").arg(path.section).arg(path.row));
        return cell;
    }
    CollectionReusableView *supplementaryView(CollectionView *grid, const QString &kind, const IndexPath &path) override
    {
        // The cast relies on the factory registered for weatherHeaderID in the constructor; each
        // band is titled by its section.
        auto *band = static_cast<collectionHeaderView *>(grid->dequeueReusableSupplementaryView(kind, "weatherHeaderID"));
        band->setTitle(QStringLiteral("band %1").arg(path.section));
        return band;
    }

    weatherCollectionViewLayout *layout() const
    {
        // The cast holds because the constructor handed the view a weatherCollectionViewLayout.
        return static_cast<weatherCollectionViewLayout *>(view.collectionLayout());
    }
    QRect frameOf(int section, int item) const { return layout()->attributesForItem({section, item}).frame; }
    QRect bandFrame(int section) const
    {
        // Queries a rectangle far larger than any grid here to get every attribute, then returns
        // the first supplementary one for the section, or an empty rectangle if there is none.
        for (const auto &a : layout()->attributesInRect(QRect(QPoint(-10000, -10000), QSize(40000, 40000)))) {
            if (a.category == CollectionLayoutAttributes::Category::Supplementary && a.indexPath.section == section)
                return a.frame;
        }
        return {};
    }

    QList<int> items;
    CollectionView view;
    int cellsAsked = 0;
};

} // namespace

class GridLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placesRowsBandsAndContent()
    {
        Grid grid({17, 17, 17});
        // Section 1 has its band from 72 to 97 and its row from 97 to 133; section 2 has its band
        // from 133 to 158 and its row from 158 to 194. Column j starts at 100 * j.
        for (int j = 0; j < 17; ++j) {
            QCOMPARE(grid.frameOf(0, j), QRect(100 * j, 0, 100, 72));
            QCOMPARE(grid.frameOf(1, j), QRect(100 * j, 97, 100, 36));
            QCOMPARE(grid.frameOf(2, j), QRect(100 * j, 158, 100, 36));
        }
        // Bands span the viewport width, 300, not the 1700-point content width.
        QCOMPARE(grid.bandFrame(1), QRect(0, 72, 300, 25));
        QCOMPARE(grid.bandFrame(2), QRect(0, 133, 300, 25));
        // The time row has no band, so its header frame is empty.
        QCOMPARE(grid.layout()->frameForHeader(0), QRect(0, 0, 0, 0));
        // 17 columns of 100 give 1700; the height is the end of the last row, 158 + 36 = 194.
        QCOMPARE(grid.layout()->contentSize(), QSize(1700, 194));
        // The time row is drawn above the other cells, which it covers while pinned.
        QCOMPARE(grid.layout()->attributesForItem({0, 3}).zIndex, 1000);
        QCOMPARE(grid.layout()->attributesForItem({2, 3}).zIndex, 1);
    }

    void timeRowAloneWithOneColumn()
    {
        Grid grid({1});
        // With no parameter rows, the content is a single 100-point column of the 72-point time
        // row.
        QCOMPARE(grid.layout()->contentSize(), QSize(100, 72));
    }

    void bandOutsideARectangleQuery()
    {
        Grid grid({3, 3});
        const CollectionLayoutAttributes band =
            grid.layout()->attributesForSupplementary(CollectionView::sectionHeaderKind, {1, 0});
        QCOMPARE(band.frame, QRect(10, 10, 100, 44));
    }

    // The time row stays on top and the bands at the left edge at every offset.
    void pinning_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("timeRowY");
        QTest::addColumn<int>("bandX");
        QTest::newRow("origin") << QPoint(0, 0) << 0 << 0;
        QTest::newRow("down 50") << QPoint(0, 50) << 50 << 0;
        QTest::newRow("right 300") << QPoint(300, 0) << 0 << 300;
        // The time row moves down by the y offset and the band right by the x offset, e.g. (700,
        // 80) puts them at y 80 and x 700.
        QTest::newRow("both") << QPoint(700, 80) << 80 << 700;
    }

    void pinning()
    {
        QFETCH(QPoint, offset);
        QFETCH(int, timeRowY);
        QFETCH(int, bandX);
        // Ten parameter rows, so the grid can scroll down.
        Grid grid({17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17}, {300, 200});
        grid.view.setContentOffset(offset);
        QCOMPARE(grid.view.contentOffset(), offset);
        // The column under the viewport's left edge, e.g. 700 / 100 = 7.
        const int firstColumn = offset.x() / 100;
        QCOMPARE(grid.frameOf(0, firstColumn).y(), timeRowY);
        QCOMPARE(grid.bandFrame(1).x(), bandX);

        // On screen: the time cell sits at the top of the viewport, over what scrolled under it.
        auto *timeCell = grid.view.cellForItem({0, firstColumn});
        QVERIFY(timeCell);
        // In viewport coordinates that cell starts at 7 * 100 - 700 = 0 and, being pinned, at y 0.
        QCOMPARE(timeCell->geometry().topLeft(), QPoint(firstColumn * 100 - offset.x(), 0));
        auto *band = grid.view.supplementaryView(CollectionView::sectionHeaderKind, {2, 0});
        // The band of section 2 may be scrolled out of view and have no widget; when it has one,
        // it stays at the left edge.
        if (band)
            QCOMPARE(band->geometry().x(), 0);
        for (QWidget *cell : grid.view.visibleCells()) {
            if (cell != timeCell && cell->geometry().intersects(timeCell->geometry()))
                QVERIFY(grid.view.viewport()->children().indexOf(cell)
                        < grid.view.viewport()->children().indexOf(timeCell));
        }
    }

    void keepsOnlyVisibleCells()
    {
        // 169 columns is 7 * 24 + 1 hours; the content is 16900 wide and 72 + 22 * 61 = 1414 high.
        QList<int> sections(23, 169); // 7 days hourly, 22 parameters
        Grid grid(sections, {300, 400});
        const int visibleAtStart = int(grid.view.visibleCells().size());
        // At most 4 columns reach into 300 points; the time row and at most 8
        // parameter rows (61 points apart) into 400.
        const int most = 4 * 9;
        QVERIFY(visibleAtStart > 0);
        QVERIFY(visibleAtStart <= most);
        // Scrolls diagonally in 37-point steps up to x 15984 and y 799, both within the scrollable
        // range, so cells keep entering and leaving the viewport.
        for (int x = 0; x < 16000; x += 37)
            grid.view.setContentOffset({x, x / 20});
        QVERIFY(grid.view.visibleCells().size() <= most);
        // Widgets are reused: far fewer made than cells scrolled past.
        QVERIFY(grid.view.viewport()->findChildren<CollectionViewCell *>().size() < 100);
        for (CollectionReusableView *cell : grid.view.visibleCells())
            QVERIFY(cell->geometry().intersects(grid.view.viewport()->rect()));
    }

    // Rows longer or shorter than the time row, or empty, still have their places.
    void rowsOfOtherLengths()
    {
        Grid grid({17, 50, 0, 3});
        // A row longer than the time row keeps going at 100 per column, so item 49 starts at 4900.
        QCOMPARE(grid.frameOf(1, 49), QRect(4900, 97, 100, 36));
        QCOMPARE(grid.frameOf(3, 2), QRect(200, 219, 100, 36));
        // The empty section 2 still takes a band and a row: its band sits at 133, and section 3's
        // band follows at 133 + 61 = 194, with its row at 219.
        QCOMPARE(grid.bandFrame(2), QRect(0, 133, 300, 25));
        QCOMPARE(grid.bandFrame(3), QRect(0, 194, 300, 25));
        // Width comes from the longest row, 50 * 100; height is 219 + 36 = 255.
        QCOMPARE(grid.layout()->contentSize(), QSize(5000, 255));
        grid.view.setContentOffset({4700, 0});
        QVERIFY(grid.view.cellForItem({1, 49}));
        // At offset 4700 the viewport covers x 4700 to 5000, so item 49 of row 1 has a cell while
        // time column 16, at 1600 to 1700, has none.
        QVERIFY(!grid.view.cellForItem({0, 16}));
    }

    void iconNames_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("0") << 0 << "weather_00" << true;
        QTest::newRow("7") << 7 << "weather_07" << true;
        QTest::newRow("12") << 12 << "weather_12" << true;
        QTest::newRow("unknown") << 87 << "weather_87" << false;
        // Numbers are written with two digits, so -1 becomes "-01"; a number with no icon still
        // gets a name but no image and no description.
        QTest::newRow("negative") << -1 << "weather_-01" << false;
    }

    void iconNames()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QFETCH(bool, drawn);
        weatherCollectionIconCell cell;
        cell.setImageUsingIdentifier(number);
        QCOMPARE(cell.imageName(), name);
        // The image and the icon description must agree on whether the number is known.
        QCOMPARE(!cell.theImage().isNull(), drawn);
        QCOMPARE(!WeatherIcons::description(name).isEmpty(), drawn);
    }
};

QTEST_MAIN(GridLayoutTest)
#include "tst_gridlayout.moc"
