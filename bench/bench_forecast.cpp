// The two things a person waits for on the weather screens, on the full data:
// the airport search after each keystroke over the whole "airport.db", and
// one frame of scrolling a forecast grid of 7 days at 1-hour steps (169
// columns) with all 22 parameters. Prints the times, the longest frame beside
// the 16 ms a smooth scroll needs; judges nothing.

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "screens/weather/weatherDetailPage.h"
#include "ui/CollectionView.h"
#include "weather/AirportSearch.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// What the airport list does at each keystroke: count what the text finds
// and read the first page of rows; beside it, reading every airport found,
// as the list did before it read pages.
void airportSearch()
{
    const QString path = AirportSearch::bundledDatabasePath(Bundle({Bundle::defaultResourceDirectory()}, {}));
    if (path.isEmpty()) {
        std::printf("airport search: no airport.db (run scripts/fetch-airport-data and build)\n");
        return;
    }
    constexpr int kPage = 100;
    AirportSearch search(path);
    const QString typed = QStringLiteral("international");
    double longest = 0, total = 0;
    std::printf("airport search per keystroke (ms; goal 16): count and first %d rows, beside reading all found\n",
                kPage);
    for (int length = 0; length <= typed.size(); ++length) {
        const QString text = typed.left(length);
        QElapsedTimer timer;
        timer.start();
        const int found = search.count(text).value_or(-1);
        const qsizetype shown = search.page(text, 0, kPage).size();
        const double ms = timer.nsecsElapsed() / 1e6;
        timer.restart();
        search.search(text);
        const double all = timer.nsecsElapsed() / 1e6;
        std::printf("  %-15s %5d airports, %3lld read: %7.2f ms   (all read: %7.2f ms)\n",
                    qPrintable(u'"' + text + u'"'), found, qlonglong(shown), ms, all);
        longest = std::max(longest, ms);
        total += ms;
    }
    std::printf("airport search: %.2f ms per keystroke on average, %.2f ms at most (goal 16)\n",
                total / (typed.size() + 1), longest);
}

void gridScroll()
{
    QTemporaryDir dir;
    const QString support = dir.filePath(QStringLiteral("Application Support"));
    QDir().mkpath(support);
    WeatherDatabase db(WeatherDatabase::pathIn(support));
    if (!db.open() || !db.seedIfEmpty()) {
        std::printf("grid scroll: cannot make the weather database\n");
        return;
    }
    QVariantMap station;
    QVariantList icons;
    for (int i = 0; i < 169; ++i)
        icons << i % 15;
    station.insert(QStringLiteral("ICON"), icons);
    for (const WeatherParameter &parameter : db.parameters()) {
        db.setParameterActive(parameter.code, true);
        QVariantList values;
        for (int i = 0; i < 169; ++i)
            values << 280.0 + (i * 37 % 100) / 3.0;
        station.insert(parameter.code, values);
    }
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, QStringLiteral("2014-03-01T00:00:00"));
    defaults.set(WeatherDefaultKeys::weatherInterval, 1);
    defaults.set(WeatherDefaultKeys::weatherNumberOfDays, 7);

    weatherDetail_iPad page(QSize(1024, 700), defaults);
    page.setWeatherDB(&db);
    page.setDictionary(station);
    page.show();
    QApplication::processEvents();
    CollectionView *grid = page.collectionView();
    const QSize content = grid->collectionLayout()->contentSize();
    std::printf("grid: %d parameters, %d columns, content %d x %d\n", int(page.sectionCodes().size()),
                grid->numberOfItems(0), content.width(), content.height());

    double longest = 0, total = 0;
    int frames = 0;
    for (int x = 0; x < content.width(); x += 40) {
        QElapsedTimer timer;
        timer.start();
        grid->setContentOffset({x, (x / 40) % std::max(1, content.height() - 600)});
        grid->viewport()->repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        longest = std::max(longest, ms);
        total += ms;
        ++frames;
    }
    std::printf("grid scroll: %d frames, %.2f ms on average, longest %.2f ms (a smooth scroll needs 16 ms)\n", frames,
                total / std::max(1, frames), longest);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    airportSearch();
    gridScroll();
    return 0;
}
