#include "ForecastScreenFixture.h"
#include "screens/weather/masterWeatherPager.h"
#include "screens/weather/weatherCollectionCells.h"
#include "screens/weather/weatherCollectionViewLayout.h"
#include "screens/weather/weatherDetailPage.h"
#include "support/ScreenGeometry.h"
#include "support/Screenshots.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/CollectionView.h"
#include "ui/NavigationBar.h"
#include "ui/PageControl.h"
#include "ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

namespace {

QString cellText(CollectionView *grid, int section, int item)
{
    if (auto *cell = qobject_cast<weatherCollectionViewCell *>(grid->cellForItem({section, item})))
        return cell->titleLabel()->text();
    return QStringLiteral("<no cell>");
}

void chooseSegment(SegmentedControl *control, int index)
{
    auto *button = control->findChild<QAbstractButton *>(QStringLiteral("segment%1").arg(index));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Shows the layout's pager on the station "Home" and gives its forecast grid.
// A tablet's first page is "Current Location", without a forecast here.
CollectionView *showHomeGrid(ForecastScreenFixture &fixture, Idiom idiom)
{
    masterWeatherPager *pager = idiom == Idiom::Tablet
                                    ? static_cast<masterWeatherPager *>(new masterWeatheriPadVC(fixture.services(idiom)))
                                    : new masterWeatheriPhoneVC(fixture.services(idiom));
    fixture.show(pager);
    const int home = int(pager->orderedListOfStations().indexOf("Home"));
    pager->showPage(home);
    return pager->pages().at(home)->collectionView();
}

// A time as the grid is compared with: the narrow no-break space some
// locales put before "AM" read as a plain one.
QString plain(QString text)
{
    return text.replace(QChar(0x202f), u' ');
}

} // namespace

class ForecastScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void phoneShowsStationsWithForecast()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Bravo", "Alpha", "Charlie"}));
        QVERIFY(fixture.writeForecast({{"Alpha", ForecastScreenFixture::station(17)},
                                       {"Bravo", ForecastScreenFixture::station(17)},
                                       {"Current Location",
                                        ForecastScreenFixture::located(ForecastScreenFixture::station(17), -33.9, 18.4)}}));
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        QCOMPARE(pager->orderedListOfStations(), (QStringList{"Current Location", "Bravo", "Alpha"}));
        QCOMPARE(pager->pageControl()->numberOfPages(), 3);
        QCOMPARE(pager->title(), QStringLiteral("33.9000S/18.4000E"));
        QCOMPARE(pager->updateDateLabel()->text(), QStringLiteral("Last update: 2014-03-01 06:00 GMT"));

        pager->showPage(1);
        QCOMPARE(pager->title(), QStringLiteral("Bravo"));
        QCOMPARE(pager->currentIndex(), 1);
        // Swiping to the third page.
        pager->scrollView()->horizontalScrollBar()->setValue(pager->scrollView()->viewport()->width() * 2);
        QCOMPARE(pager->title(), QStringLiteral("Alpha"));
        QCOMPARE(pager->pageControl()->currentPage(), 2);
    }

    // "Current Location" is named by the position its forecast was asked
    // for, whatever the device knows now: it may have moved since, or have
    // no position at all (start-up forgets it when location services are
    // off). A forecast that keeps no position is named as its station.
    void currentLocationNamesTheForecastsPosition_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QVariantMap>("forecast");
        QTest::addColumn<QVariant>("deviceLatitude");
        QTest::addColumn<QString>("title");
        const QVariantMap located = ForecastScreenFixture::located(ForecastScreenFixture::station(17), -33.9, 18.4);
        const QVariantMap north = ForecastScreenFixture::located(ForecastScreenFixture::station(17), 38.53, -28.62);
        QTest::newRow("phone, device without a position")
            << Idiom::Phone << located << QVariant() << "33.9000S/18.4000E";
        QTest::newRow("tablet, device without a position")
            << Idiom::Tablet << located << QVariant() << "33.9000S/18.4000E";
        QTest::newRow("device moved since") << Idiom::Phone << north << QVariant(-33.9) << "38.5300N/28.6200W";
        QTest::newRow("forecast without a position")
            << Idiom::Phone << ForecastScreenFixture::station(17) << QVariant(-33.9) << "Current Location";
        QTest::newRow("tablet, no forecast for the station")
            << Idiom::Tablet << QVariantMap() << QVariant(-33.9) << "Current Location";
    }

    void currentLocationNamesTheForecastsPosition()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QVariantMap, forecast);
        QFETCH(QVariant, deviceLatitude);
        QFETCH(QString, title);
        ForecastScreenFixture fixture(idiom);
        if (deviceLatitude.isValid()) {
            fixture.defaults.set(WeatherDefaultKeys::lastKnownLatitude, deviceLatitude);
        } else {
            fixture.defaults.remove(WeatherDefaultKeys::lastKnownLatitude);
            fixture.defaults.remove(WeatherDefaultKeys::lastKnownLongitude);
        }
        QVERIFY(fixture.seedStations({"Alpha"}));
        QVariantMap stations{{"Alpha", ForecastScreenFixture::station(17)}};
        if (!forecast.isEmpty())
            stations.insert("Current Location", forecast);
        QVERIFY(fixture.writeForecast(stations));
        ViewController *pager = idiom == Idiom::Tablet
                                    ? static_cast<ViewController *>(new masterWeatheriPadVC(fixture.services(idiom)))
                                    : new masterWeatheriPhoneVC(fixture.services(idiom));
        // Opened from the home screen, as the application does: the bar has a back button.
        auto *home = new ViewController;
        home->setTitle(QStringLiteral("Quillon"));
        fixture.show(home);
        fixture.navigation->pushViewController(pager, false);
        QCOMPARE(pager->title(), title);
        // The whole position shows, beside the back button, in every format.
        auto *shown = fixture.navigation->navigationBar()->findChild<QLabel *>(QStringLiteral("navigationTitle"));
        QVERIFY(shown);
        const auto shownWhole = [&] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return shown->text() == pager->title() && ScreenGeometry::textFault(shown).isEmpty();
        };
        QVERIFY2(shownWhole(), qPrintable(ScreenGeometry::textFault(shown)));
        if (title == QLatin1String("33.9000S/18.4000E")) {
            // The position's format is a setting, and the title follows it.
            fixture.defaults.set(WeatherDefaultKeys::locationFormatIndex, 1);
            QCOMPARE(pager->title(), QStringLiteral("33 54.00S/18 24.00E"));
            QVERIFY2(shownWhole(), qPrintable(ScreenGeometry::textFault(shown)));
        }
    }

    // Tab goes down the screen through the page shown only (the pages beside
    // it stay where they are), then the dots and the buttons; Right on the
    // dots changes the page on purpose, and the title and the dots follow.
    void keyboardGoesThroughThePageShown()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Bravo"}));
        QVERIFY(fixture.writeForecast({{"Bravo", ForecastScreenFixture::station(17)},
                                       {"Current Location",
                                        ForecastScreenFixture::located(ForecastScreenFixture::station(17), -33.9, 18.4)}}));
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        QApplication::setActiveWindow(fixture.window.get());
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        const QList<weatherDetailPage *> pages = pager->pages();
        QCOMPARE(pages.size(), 2);

        // One round of Tab from the dots, each stop named by where it lies.
        auto tabRound = [&] {
            QStringList stops;
            pager->pageControl()->setFocus(Qt::TabFocusReason);
            for (int press = 0; press < 30; ++press) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *at = QApplication::focusWidget();
                QString where = at ? at->objectName() : QStringLiteral("nothing");
                for (int i = 0; i < pages.size(); ++i) {
                    if (pages[i]->isAncestorOf(at))
                        where = QStringLiteral("page %1").arg(i + 1);
                }
                if (at == pager->pageControl())
                    break;
                if (stops.isEmpty() || stops.last() != where)
                    stops << where;
            }
            return stops;
        };
        QCOMPARE(tabRound(), (QStringList{"reloadButton", "settingsButton", "page 1"}));
        QCOMPARE(pager->currentIndex(), 0);
        QCOMPARE(pager->title(), QStringLiteral("33.9000S/18.4000E"));
        QCOMPARE(pager->scrollView()->horizontalScrollBar()->value(), 0);

        QTest::keyClick(pager->pageControl(), Qt::Key_Right);
        QCOMPARE(pager->currentIndex(), 1);
        QCOMPARE(pager->title(), QStringLiteral("Bravo"));
        QCOMPARE(pager->pageControl()->currentPage(), 1);
        QVERIFY(pages[1]->isVisible() && !pages[0]->isVisible());
        QCOMPARE(tabRound(), (QStringList{"reloadButton", "settingsButton", "page 2"}));
        QTest::keyClick(pager->pageControl(), Qt::Key_Left);
        QCOMPARE(pager->title(), QStringLiteral("33.9000S/18.4000E"));
        QCOMPARE(pager->pageControl()->currentPage(), 0);
    }

    // After the disclaimer the keyboard is on the forecast itself. The grid
    // is one Tab stop; inside it the arrow keys go from cell to cell, each
    // scrolled into view and telling a screen reader its value, its row and
    // its day and hour; Tab and Shift+Tab leave it and come back to the same cell.
    void keyboardOpensOnTheGridAndWalksItsCells()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)}}));
        fixture.defaults.set(QStringLiteral("showWeatherWarning"), true);
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        QApplication::setActiveWindow(fixture.window.get());
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        UiProbe probe(fixture.window.get());
        QVERIFY(probe.alert());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!probe.alert());
        CollectionView *grid = pager->pages().at(0)->collectionView();
        const auto focusedCell = [&]() -> CollectionReusableView * {
            auto *cell = qobject_cast<CollectionReusableView *>(QApplication::focusWidget());
            return cell && grid->isAncestorOf(cell) ? cell : nullptr;
        };
        QVERIFY2(focusedCell(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                      : QStringLiteral("nothing")));
        QCOMPARE(grid->currentItem(), (IndexPath{0, 0}));
        QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(focusedCell());
        QVERIFY(plain(cell->text(QAccessible::Name)).startsWith(QStringLiteral("Sat 6:00 AM")));
        QCOMPARE(plain(cell->text(QAccessible::Description)), QStringLiteral("Sat 6:00 AM"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(grid->currentItem(), (IndexPath{1, 0}));
        for (int press = 0; press < 7; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(grid->currentItem(), (IndexPath{1, 7}));
        CollectionReusableView *reached = focusedCell();
        QVERIFY(reached);
        QVERIFY(grid->viewport()->rect().contains(reached->geometry()));
        cell = QAccessible::queryAccessibleInterface(reached);
        QVERIFY(!cell->text(QAccessible::Name).isEmpty());
        // Column 7 is Sunday 3:00 AM.
        QCOMPARE(plain(cell->text(QAccessible::Description)), QStringLiteral("Surface Temperature, Sun 3:00 AM"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(grid->currentItem(), (IndexPath{0, 7}));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pager->pageControl()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(focusedCell());
        QCOMPARE(grid->currentItem(), (IndexPath{0, 7}));
    }

    void tabletShowsEveryActiveStation()
    {
        ForecastScreenFixture fixture(Idiom::Tablet);
        QVERIFY(fixture.seedStations({"Bravo", "Alpha", "Charlie", "Delta"}, {"Delta"}));
        QVERIFY(fixture.writeForecast({{"Alpha", ForecastScreenFixture::station(17)},
                                       {"Bravo", ForecastScreenFixture::station(17)}}));
        auto *pager = new masterWeatheriPadVC(fixture.services(Idiom::Tablet));
        fixture.show(pager);
        QCOMPARE(pager->orderedListOfStations(), (QStringList{"Current Location", "Bravo", "Alpha", "Charlie"}));
        weatherDetailPage *charlie = pager->pages().at(3);
        QCOMPARE(charlie->collectionView()->numberOfSections(), 1);
        QCOMPARE(charlie->collectionView()->numberOfItems(0), 17);
        // Tablet days carry the date.
        QCOMPARE(charlie->daysOfTheWeek()->titleForSegment(0), QStringLiteral("Sat 3/01"));
    }

    void gridShowsValuesInChosenUnits()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)}}));
        fixture.defaults.set(WeatherDefaultKeys::windSpeedIndex, 4);
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        weatherDetailPage *page = pager->pages().at(0);
        // The active parameters in their order; VIS is switched off.
        QCOMPARE(page->sectionCodes(), (QStringList{"TMP", "PRES", "PRMSL", "WNDSPD", "WNDDIR"}));
        CollectionView *grid = page->collectionView();
        QCOMPARE(cellText(grid, 1, 0), QStringLiteral("20 °C"));
        QCOMPARE(cellText(grid, 2, 0), QStringLiteral("1013 mbar"));
        QCOMPARE(cellText(grid, 4, 0), QStringLiteral("5"));
        QCOMPARE(cellText(grid, 5, 0), QStringLiteral("270 °T"));
        QCOMPARE(page->headerTitle("WNDSPD"), QStringLiteral("Wind Speed (Beaufort)"));
        QCOMPARE(page->headerTitle("WNDDIR"), QStringLiteral("Wind Direction"));
        QCOMPARE(page->headerTitle("NOPE"), QStringLiteral("Section Header"));
        auto *time = qobject_cast<weatherCollectionIconCell *>(grid->cellForItem({0, 1}));
        QVERIFY(time);
        QCOMPARE(time->imageName(), QStringLiteral("weather_02"));
        // Unit choices apply as cells are next drawn.
        fixture.defaults.set(WeatherDefaultKeys::temperatureIndex, 1);
        grid->reloadData();
        QCOMPARE(cellText(grid, 1, 0), QStringLiteral("68 °F"));
    }

    void unitsFollowTheSettingsAtOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("text");
        QTest::newRow("fahrenheit") << WeatherDefaultKeys::temperatureIndex << QVariant(1) << 1 << "68 °F";
        QTest::newRow("inches of mercury") << WeatherDefaultKeys::pressureIndex << QVariant(1) << 2 << "29.92 inHg";
        QTest::newRow("knots") << WeatherDefaultKeys::windSpeedIndex << QVariant(1) << 4 << "19 kts";
        QTest::newRow("compass") << WeatherDefaultKeys::showQuadrants << QVariant(true) << 5 << "W";
    }

    // A change made on the settings screen shows when the forecast is next
    // seen, without leaving Weather.
    void unitsFollowTheSettingsAtOnce()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, section);
        QFETCH(QString, text);
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)}}));
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        CollectionView *grid = pager->pages().at(0)->collectionView();
        const QString before = cellText(grid, section, 0);
        fixture.defaults.set(key, value);
        QCOMPARE(cellText(grid, section, 0), text);
        QVERIFY(before != text);
    }

    // The series the relay sends need not fit the time row.
    void seriesOfOtherLengths()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Long", "Short"}));
        QVERIFY(fixture.writeForecast({{"Long", ForecastScreenFixture::station(25, 3)},
                                       {"Short", ForecastScreenFixture::station(5, 0)},
                                       {"Current Location", QVariantMap{{"TMP", "n/a"}}}}));
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        QCOMPARE(pager->pages().size(), 3);
        CollectionView *longGrid = pager->pages().at(1)->collectionView();
        QCOMPARE(longGrid->numberOfItems(0), 25);
        longGrid->setContentOffset({2400, 0});
        QCOMPARE(cellText(longGrid, 1, 24), QStringLiteral("44 °C"));
        auto *lastTime = qobject_cast<weatherCollectionIconCell *>(longGrid->cellForItem({0, 24}));
        QVERIFY(lastTime);
        QCOMPARE(lastTime->imageName(), QStringLiteral("weather_00"));
        CollectionView *shortGrid = pager->pages().at(2)->collectionView();
        QCOMPARE(shortGrid->numberOfItems(0), 17);
        QCOMPARE(shortGrid->numberOfItems(1), 5);
        // A value that is not a list fills one cell as it is.
        CollectionView *current = pager->pages().at(0)->collectionView();
        QCOMPARE(current->numberOfItems(1), 1);
        QCOMPARE(cellText(current, 1, 0), QStringLiteral("n/a"));
    }

    void unusableTimeAxisShowsAnEmptyGrid()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)}}));
        fixture.defaults.set(WeatherDefaultKeys::weatherInterval, 0);
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        QCOMPARE(pager->pages().at(0)->collectionView()->numberOfSections(), 0);
        QCOMPARE(pager->pages().at(0)->daysOfTheWeek()->numberOfSegments(), 0);
    }

    // A stored forecast that cannot be read (cut short here) is told on
    // both layouts rather than shown as an empty screen, and is left as it
    // is for the next download to replace.
    void unreadableForecastIsTold_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    void unreadableForecastIsTold()
    {
        QFETCH(Idiom, idiom);
        ForecastScreenFixture fixture(idiom);
        QVERIFY(fixture.seedStations({"Home"}));
        const QString path = QDir(fixture.support()).filePath(WeatherFiles::forecast);
        const QByteArray damaged("<?xml version=\"1.0\"?><plist><dict><key>Home</key><dict><key>TMP</key><arr");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size());
        file.close();
        masterWeatherPager *pager = idiom == Idiom::Tablet
                                        ? static_cast<masterWeatherPager *>(new masterWeatheriPadVC(fixture.services(idiom)))
                                        : new masterWeatheriPhoneVC(fixture.services(idiom));
        fixture.show(pager);
        UiProbe probe(fixture.window.get());
        AlertView *alert = probe.alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Forecast Unreadable"));
        QVERIFY2(alert->message().contains(QDir::toNativeSeparators(path)), qPrintable(alert->message()));
        QVERIFY(alert->message().contains(QStringLiteral("left as it is")));
        QVERIFY(probe.pressAlertButton("Ok"));
        file.open(QIODevice::ReadOnly);
        QCOMPARE(file.readAll(), damaged);
    }

    // The day selector's segments are of equal width and stand over other
    // days' columns: the grid itself shows where each day begins, by the
    // day's name on its first time cell and a rule down that column, and a
    // screen reader hears each value's day.
    void gridShowsWhereEachDayBegins_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QStringList>("dayLabels");
        QTest::addColumn<QStringList>("described");
        // 06:00 GMT, every 3 hours: the next day begins at column 6, the one after at 14.
        const QStringList saturday{"Sat 6:00 AM", "Sun 12:00 AM", "Mon 12:00 AM"};
        const QStringList saturdayDescribed{"Surface Temperature, Sat 9:00 PM", "Surface Temperature, Sun 12:00 AM"};
        QTest::newRow("phone") << Idiom::Phone << "2014-03-01T06:00:00" << saturday << saturdayDescribed;
        QTest::newRow("tablet") << Idiom::Tablet << "2014-03-01T06:00:00" << saturday << saturdayDescribed;
        // The widest weekday name.
        QTest::newRow("tablet, Wednesday")
            << Idiom::Tablet << "2014-03-04T06:00:00" << QStringList{"Tue 6:00 AM", "Wed 12:00 AM", "Thu 12:00 AM"}
            << QStringList{"Surface Temperature, Tue 9:00 PM", "Surface Temperature, Wed 12:00 AM"};
    }

    void gridShowsWhereEachDayBegins()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, reference);
        QFETCH(QStringList, dayLabels);
        QFETCH(QStringList, described);
        ForecastScreenFixture fixture(idiom);
        fixture.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, reference);
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)}}));
        CollectionView *grid = showHomeGrid(fixture, idiom);
        QCOMPARE(grid->numberOfItems(0), 17);
        QStringList labels, ruled, descriptions;
        for (int column = 0; column < 17; ++column) {
            grid->setContentOffset({column * weatherCollectionViewLayout::columnWidth, 0});
            auto *time = qobject_cast<weatherCollectionIconCell *>(grid->cellForItem({0, column}));
            auto *value = qobject_cast<weatherCollectionViewCell *>(grid->cellForItem({1, column}));
            QVERIFY2(time && value, qPrintable(QStringLiteral("column %1").arg(column)));
            const QLabel *label = time->dateLabel();
            labels << plain(label->text());
            QCOMPARE(value->beginsDay(), time->beginsDay());
            if (time->beginsDay())
                ruled << QString::number(column);
            if (column == 5 || column == 6)
                descriptions << plain(value->accessibleDescription());
            // Whole, clear of the rules on either side, and still readable.
            QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width() - 8,
                     qPrintable(label->text()));
            QVERIFY(label->font().pixelSize() >= 10);
        }
        QCOMPARE((QStringList{labels.at(0), labels.at(6), labels.at(14)}), dayLabels);
        QCOMPARE(labels.at(1), QStringLiteral("9:00 AM"));
        // No other column names a day.
        QCOMPARE(labels.filter(QRegularExpression("^[A-Z]")).size(), 3);
        // The grid's left edge needs no rule: the first column begins the forecast.
        QCOMPARE(ruled, (QStringList{"6", "14"}));
        QCOMPARE(descriptions, described);
        grid->setContentOffset({500, 0});
        QVERIFY(Screenshots::save(fixture.window.get(), "forecast-day-begins", idiom));
    }

    // Whatever the step, the hour of the first one and the clock the locale
    // reads, the first column and every column that begins a day name that
    // day above the hour, whole, and no other column does; what a screen
    // reader hears of each time cell is what it shows, and each value cell is
    // told with the same day and hour. Where a day and a 12-hour time do not
    // fit on one line, the day stands above the time.
    void columnHeadsNameTheirDay_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("reference");
        for (const Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            const char *layout = idiom == Idiom::Phone ? "phone" : "tablet";
            for (const int interval : {12, 6, 3}) {
                for (const char *hour : {"00", "06", "12", "21"}) {
                    QTest::addRow("%s, every %d hours, from %s:00", layout, interval, hour)
                        << idiom << "en_US" << interval << QStringLiteral("2014-03-01T%1:00:00").arg(QLatin1String(hour));
                }
            }
            // Clocks whose day and time are too wide for one line, beside a
            // 24-hour clock whose day and time fit; Wednesday and Thursday
            // have the longest names there.
            for (const char *locale : {"hi_IN", "sq_AL", "de_DE"}) {
                for (const char *hour : {"00", "12"}) {
                    QTest::addRow("%s, %s, every 12 hours, from %s:00", layout, locale, hour)
                        << idiom << locale << 12 << QStringLiteral("2014-03-05T%1:00:00").arg(QLatin1String(hour));
                }
            }
        }
    }

    void columnHeadsNameTheirDay()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, locale);
        QFETCH(int, interval);
        QFETCH(QString, reference);
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        constexpr int days = 2;
        const int columns = days * 24 / interval + 1;
        ForecastScreenFixture fixture(idiom);
        fixture.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, reference);
        fixture.defaults.set(WeatherDefaultKeys::weatherInterval, interval);
        fixture.defaults.set(WeatherDefaultKeys::weatherNumberOfDays, days);
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(columns)}}));
        CollectionView *grid = showHomeGrid(fixture, idiom);
        QCOMPARE(grid->numberOfItems(0), columns);

        const QLocale shown;
        QDateTime start = QDateTime::fromString(reference, Qt::ISODate);
        start.setTimeZone(QTimeZone::utc());
        QStringList faults;
        for (int column = 0; column < columns; ++column) {
            // The step's own day and hour, worked out here from the reference time.
            const QDateTime step = start.addSecs(qint64(column) * interval * 3600);
            const bool beginsDay = column == 0 || step.date() != step.addSecs(-interval * 3600).date();
            const QString day = shown.standaloneDayName(step.date().dayOfWeek(), QLocale::ShortFormat);
            QString timeFormat = shown.timeFormat(QLocale::ShortFormat);
            timeFormat.remove(QRegularExpression(QStringLiteral("[^hHmaApPt]?s+")));
            const QString hour = plain(shown.toString(step.time(), timeFormat));
            const QString dayAndHour = day + u' ' + hour;

            grid->setContentOffset({column * weatherCollectionViewLayout::columnWidth, 0});
            auto *time = qobject_cast<weatherCollectionIconCell *>(grid->cellForItem({0, column}));
            auto *value = qobject_cast<weatherCollectionViewCell *>(grid->cellForItem({1, column}));
            QVERIFY2(time && value, qPrintable(QStringLiteral("column %1").arg(column)));
            const QLabel *label = time->dateLabel();
            const QString where = QStringLiteral("column %1 (%2): ").arg(column).arg(dayAndHour);
            // What is drawn: the day and the hour on one line, or the day
            // above the hour; a line too wide even then keeps its start.
            const QStringList drawn = plain(label->text()).split(u'\n');
            const QStringList meant = !beginsDay ? QStringList{hour}
                                      : drawn.size() == 2 ? QStringList{day, hour}
                                                          : QStringList{dayAndHour};
            // A day and hour cut short on one line would hide the hour's end:
            // they go on two lines first.
            const bool mayBeCut = !(beginsDay && drawn.size() == 1);
            bool asMeant = drawn.size() == meant.size() && (!beginsDay || drawn.first().startsWith(day));
            for (qsizetype line = 0; asMeant && line < drawn.size(); ++line) {
                asMeant = drawn[line] == meant[line]
                          || (mayBeCut && drawn[line].endsWith(QChar(0x2026))
                              && meant[line].startsWith(drawn[line].chopped(1)));
            }
            if (!asMeant)
                faults << where + QStringLiteral("shows \"%1\"").arg(drawn.join(u'|'));
            const QFontMetrics metrics(label->font());
            for (const QString &line : label->text().split(u'\n')) {
                if (metrics.horizontalAdvance(line) > label->width() - 8)
                    faults << where + QStringLiteral("\"%1\" is cut at the edges").arg(plain(line));
            }
            if (!label->isVisible() || label->font().pixelSize() < 10
                || label->height() < int(drawn.size()) * metrics.height()
                || label->geometry().intersects(time->imageView()->geometry()))
                faults << where + QStringLiteral("its head is not shown whole");
            if (plain(time->dateText()) != (beginsDay ? dayAndHour : hour)
                || !plain(time->accessibleName()).startsWith(plain(time->dateText())))
                faults << where + QStringLiteral("is heard as \"%1\"").arg(plain(time->accessibleName()));
            if (plain(time->accessibleDescription()) != dayAndHour)
                faults << where + QStringLiteral("is described as \"%1\"").arg(plain(time->accessibleDescription()));
            if (!plain(value->accessibleDescription()).endsWith(QStringLiteral(", ") + dayAndHour))
                faults << where + QStringLiteral("its value is described as \"%1\"").arg(plain(value->accessibleDescription()));
            // The rule down a day's first column; the grid's left edge needs none.
            if (time->beginsDay() != (beginsDay && column > 0) || value->beginsDay() != time->beginsDay())
                faults << where + QStringLiteral("has the day's rule wrong");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        if (locale == QLatin1String("sq_AL") && reference.endsWith(QLatin1String("T12:00:00"))) {
            grid->setContentOffset({0, 0});
            QVERIFY(Screenshots::save(fixture.window.get(), "forecast-day-above-time", idiom));
        }
    }

    void daySelectorAndGridStayInStep()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Long"}));
        QVERIFY(fixture.writeForecast({{"Long", ForecastScreenFixture::station(25)}}));
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        weatherDetailPage *page = pager->pages().at(0);
        SegmentedControl *days = page->daysOfTheWeek();
        CollectionView *grid = page->collectionView();
        QCOMPARE(days->numberOfSegments(), 3);
        QCOMPARE(days->titleForSegment(0), QStringLiteral("Sat"));
        QCOMPARE(page->timeAxis().firstColumnOfDays(), (QList<int>{0, 6, 14, 22}));

        chooseSegment(days, 1);
        QCOMPARE(grid->contentOffset().x(), 600);
        QCOMPARE(days->selectedSegmentIndex(), 1); // the scroll it caused chose nothing else
        QVERIFY(grid->cellForItem({0, 6}));
        QCOMPARE(grid->cellForItem({0, 6})->geometry().x(), 0);

        grid->setContentOffset({1450, 0});
        QCOMPARE(days->selectedSegmentIndex(), 2);
        grid->setContentOffset({599, 0});
        QCOMPARE(days->selectedSegmentIndex(), 0);
        chooseSegment(days, 2);
        QCOMPARE(grid->contentOffset().x(), 1400);
        QCOMPARE(days->selectedSegmentIndex(), 2);

        // Scrolled down and right: the time row and bands stay in view.
        grid->setContentOffset({250, 60});
        auto *time = grid->cellForItem({0, 3});
        QVERIFY(time);
        QCOMPARE(time->geometry().y(), 0);
        auto *band = grid->supplementaryView(CollectionView::sectionHeaderKind, {2, 0});
        QVERIFY(band);
        QCOMPARE(band->geometry().x(), 0);
        QVERIFY(Screenshots::save(fixture.window.get(), "forecast-scrolled", Idiom::Phone));
    }

    // Where no regional format is set (the C locale): hours without seconds,
    // day segments whose date reads as one, and the update line on one line
    // above the buttons.
    void plainLocaleReadsWell_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    void plainLocaleReadsWell()
    {
        QFETCH(Idiom, idiom);
        const QLocale previous;
        QLocale::setDefault(QLocale::c());
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        ForecastScreenFixture fixture(idiom);
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)},
                                       {"Current Location", ForecastScreenFixture::station(17)}}));
        masterWeatherPager *pager = idiom == Idiom::Tablet
                                        ? static_cast<masterWeatherPager *>(new masterWeatheriPadVC(fixture.services(idiom)))
                                        : new masterWeatheriPhoneVC(fixture.services(idiom));
        fixture.show(pager);
        weatherDetailPage *page = pager->pages().at(0);
        auto *time = qobject_cast<weatherCollectionIconCell *>(page->collectionView()->cellForItem({0, 1}));
        QVERIFY(time);
        QCOMPARE(time->dateLabel()->text(), QStringLiteral("09:00"));
        QCOMPARE(page->daysOfTheWeek()->titleForSegment(0),
                 idiom == Idiom::Tablet ? QStringLiteral("Sat 3-01") : QStringLiteral("Sat"));
        QLabel *update = pager->updateDateLabel();
        QCOMPARE(update->text(), QStringLiteral("Last update: 2014-03-01 06:00 GMT"));
        QStringList faults = ScreenGeometry::cutOffControls(page->daysOfTheWeek());
        const QList<QWidget *> bottom{update, pager->findChild<QWidget *>("reloadButton"),
                                      pager->findChild<QWidget *>("settingsButton")};
        for (QWidget *control : bottom) {
            QVERIFY(control && control->isVisible());
            const QRect inWindow(control->mapTo(fixture.window.get(), QPoint(0, 0)), control->size());
            if (!fixture.window->rect().contains(inWindow))
                faults << control->objectName() + " reaches out of the window";
            if (!ScreenGeometry::textFault(control).isEmpty())
                faults << control->objectName() + " is cut off";
        }
        if (update->geometry().intersects(bottom[1]->geometry()) || update->geometry().intersects(bottom[2]->geometry()))
            faults << "the update line overlaps a button";
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(Screenshots::save(fixture.window.get(), "forecast-plain-locale", idiom));
    }

    // The grid shows whole columns only, whether it starts at the first
    // column or at a day chosen above it, and ends with its last row: no
    // column cut at the right edge, no empty grey below the rows.
    void gridFitsWholeColumnsAndItsRows_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<int>("columns");
        QTest::newRow("phone") << Idiom::Phone << 25;
        QTest::newRow("tablet") << Idiom::Tablet << 25;
        QTest::newRow("tablet, fewer columns than room") << Idiom::Tablet << 5;
    }

    void gridFitsWholeColumnsAndItsRows()
    {
        QFETCH(Idiom, idiom);
        QFETCH(int, columns);
        ForecastScreenFixture fixture(idiom);
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(columns)}}));
        masterWeatherPager *pager = idiom == Idiom::Tablet
                                        ? static_cast<masterWeatherPager *>(new masterWeatheriPadVC(fixture.services(idiom)))
                                        : new masterWeatheriPhoneVC(fixture.services(idiom));
        fixture.show(pager);
        weatherDetailPage *page = pager->pages().at(0);
        CollectionView *grid = page->collectionView();
        const QSize content = grid->collectionLayout()->contentSize();
        QVERIFY(content.height() > 0);
        QVERIFY(page->rect().contains(grid->geometry()));
        QCOMPARE(grid->viewport()->width() % weatherCollectionViewLayout::columnWidth, 0);
        QVERIFY(page->width() - grid->viewport()->width() < weatherCollectionViewLayout::columnWidth + 10);
        QCOMPARE(page->daysOfTheWeek()->geometry().left(), grid->geometry().left());
        QCOMPARE(page->daysOfTheWeek()->width(), grid->width());
        // As tall as its rows where they fit; scrolling them where they do not.
        const int room = page->height() - grid->y();
        // As tall as its rows where they fit; where they do not, as many
        // whole rows as fit, scrolling to the rest.
        const int pitch = weatherCollectionViewLayout::rowPitch;
        if (content.height() <= room) {
            QCOMPARE(grid->viewport()->height(), content.height());
        } else {
            QVERIFY(grid->viewport()->height() <= room);
            QVERIFY(room - grid->viewport()->height() < pitch);
            QCOMPARE((grid->viewport()->height() - weatherCollectionViewLayout::timeRowHeight) % pitch, 0);
        }

        const auto cellsWhole = [&] {
            const QRect view = grid->viewport()->rect();
            QStringList cut;
            for (CollectionReusableView *cell : grid->visibleCells()) {
                if (cell->isVisible() && !view.contains(cell->geometry()))
                    cut << QDebug::toString(cell->geometry());
            }
            return cut;
        };
        QCOMPARE(cellsWhole(), QStringList{});
        for (int day = 0; day < page->daysOfTheWeek()->numberOfSegments(); ++day) {
            chooseSegment(page->daysOfTheWeek(), day);
            QCOMPARE(cellsWhole(), QStringList{});
        }
        // A scroll by any amount, either way, stops on whole columns and
        // rows, moving on at least one step in the direction it went.
        grid->setContentOffset({0, 0});
        const QList<QPoint> scrolls{{20, 0}, {250, 60}, {1450, 0}, {599, 0}, {599, 300}, {10, 10}};
        for (const QPoint &to : scrolls) {
            const QPoint from = grid->contentOffset();
            grid->setContentOffset(to);
            const QPoint at = grid->contentOffset();
            QCOMPARE(at.x() % weatherCollectionViewLayout::columnWidth, 0);
            QCOMPARE(at.y() % pitch, 0);
            if (to.x() > from.x() && grid->horizontalScrollBar()->maximum() > from.x())
                QVERIFY(at.x() > from.x());
            if (to.x() < from.x())
                QVERIFY(at.x() < from.x());
            // Whole, or wholly under the time row that stays on top.
            const int timeRow = weatherCollectionViewLayout::timeRowHeight;
            for (CollectionReusableView *cell : grid->visibleCells()) {
                const QRect frame = cell->geometry();
                const bool underTimeRow = qobject_cast<weatherCollectionViewCell *>(cell) && frame.bottom() < timeRow;
                QVERIFY2(underTimeRow || grid->viewport()->rect().contains(frame),
                         qPrintable(QDebug::toString(frame) + QDebug::toString(at)));
                if (qobject_cast<weatherCollectionViewCell *>(cell) && !underTimeRow)
                    QVERIFY2(frame.top() >= timeRow, qPrintable(QDebug::toString(frame) + QDebug::toString(at)));
            }
        }
    }

    void tabletScreenshot()
    {
        ForecastScreenFixture fixture(Idiom::Tablet);
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)},
                                       {"Current Location", ForecastScreenFixture::station(17)}}));
        auto *pager = new masterWeatheriPadVC(fixture.services(Idiom::Tablet));
        fixture.show(pager);
        pager->pages().at(0)->collectionView()->setContentOffset({250, 60});
        QVERIFY(Screenshots::save(fixture.window.get(), "forecast-scrolled", Idiom::Tablet));
    }

    void disclaimerUntilDontShowAgain()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)}}));
        fixture.defaults.set(QStringLiteral("showWeatherWarning"), true);
        fixture.show(new masterWeatheriPhoneVC(fixture.services()));
        UiProbe probe(fixture.window.get());
        QVERIFY(probe.alert());
        QCOMPARE(probe.alert()->title(), QStringLiteral("Weather Disclaimer"));
        QVERIFY(probe.alert()->message().startsWith("Weather forecast information provided is based on "
                                                    "publicly-sourced data from the NOAA National Weather Service "
                                                    "(NWS) web server.  The user"));
        QCOMPARE(probe.alertButtonTitles(), (QStringList{"OK", "Don't Show Again"}));
        // Return only acknowledges: never showing it again is chosen on purpose.
        QCOMPARE(probe.alert()->buttonTitle(probe.alert()->defaultButtonIndex()), QStringLiteral("OK"));
        QVERIFY(Screenshots::save(fixture.window.get(), "forecast-disclaimer", Idiom::Phone));
        QVERIFY(probe.pressAlertButton("OK"));
        QVERIFY(fixture.defaults.boolean("showWeatherWarning"));

        fixture.show(new masterWeatheriPhoneVC(fixture.services()));
        QTRY_VERIFY_WITH_TIMEOUT(probe.alert(), 30000);
        QVERIFY(probe.pressAlertButton("Don't Show Again"));
        QVERIFY(!fixture.defaults.boolean("showWeatherWarning"));
        fixture.show(new masterWeatheriPhoneVC(fixture.services()));
        QVERIFY(!probe.alert());
    }

    void reloadEmptiesUntilTheDownloadAnswers()
    {
        ForecastScreenFixture fixture;
        QVERIFY(fixture.seedStations({"Home"}));
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)}}));
        auto *pager = new masterWeatheriPhoneVC(fixture.services());
        fixture.show(pager);
        UiProbe probe(fixture.window.get());
        QVERIFY(probe.pressButton("Reload"));
        QCOMPARE(fixture.downloadsOpened, 1);
        QVERIFY(pager->pages().isEmpty());
        QVERIFY(fixture.writeForecast({{"Home", ForecastScreenFixture::station(17)},
                                       {"Current Location", ForecastScreenFixture::station(17)}}));
        fixture.pendingLoadStations();
        QCOMPARE(pager->orderedListOfStations(), (QStringList{"Current Location", "Home"}));
        QVERIFY(probe.pressButton("Settings"));
        QCOMPARE(fixture.settingsShown, 1);
    }
};

QTEST_MAIN(ForecastScreensTest)
#include "tst_forecastscreens.moc"
