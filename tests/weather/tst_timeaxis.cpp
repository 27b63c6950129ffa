/*
 * Qt Test cases check ForecastTimeAxis, which turns a forecast's reference time, step interval in
 * hours, number of days, GMT-or-local choice, device zone and locale into grid columns, day
 * boundaries, labels and segment lookups. The axis helper builds the settings with US English
 * labels unless a test builds its own, and gmt parses an ISO time as UTC. The cases cover column
 * counts and day starts in both time modes, locale-dependent titles and labels, mapping a scroll
 * position or a date to a day segment, and replies the axis must reject.
 */
#include "weather/ForecastTimeAxis.h"

#include <QTest>

namespace {

// The zone defaults to UTC and the locale is fixed to US English, so labels such as "6:00 AM" are
// predictable.
ForecastTimeAxis axis(const QString &reference, int interval, int days, bool useGMT,
                      const QTimeZone &local = QTimeZone::utc())
{
    ForecastTimeAxis::Settings settings;
    settings.referenceTime = reference;
    settings.interval = interval;
    settings.numberOfDays = days;
    settings.useGMT = useGMT;
    settings.localZone = local;
    settings.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return ForecastTimeAxis(settings);
}

QDateTime gmt(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // Setting UTC after parsing treats the zone-less text as GMT wall time.
    time.setTimeZone(QTimeZone::utc());
    return time;
}

} // namespace

class TimeAxisTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void days_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("useGMT");
        QTest::addColumn<int>("offsetHours"); // the device's zone, east of GMT
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("firstColumns");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QStringList>("titles");
        // Worked numbers: 2 days at 3 h is 48 / 3 = 16 steps, plus the starting column gives 17.
        // Sunday begins at column 6 (06:00 + 18 h = midnight) and Monday at 14; the +2 offset is
        // ignored because useGMT is set.
        QTest::newRow("gmt, from 06:00") << "2014-03-01T06:00:00" << 3 << 2 << true << 2 << 17
                                         << QList<int>{0, 6, 14, 22} << "6:00 AM"
                                         << QStringList{"Sat", "Sun", "Mon"};
        QTest::newRow("from midnight") << "2014-03-01T00:00:00" << 3 << 2 << true << 0 << 17
                                       << QList<int>{0, 8, 16} << "12:00 AM" << QStringList{"Sat", "Sun"};
        // Two hours ahead: 08:00 local, midnight falls at 16:00 GMT.
        QTest::newRow("local time") << "2014-03-01T06:00:00" << 3 << 2 << false << 2 << 17
                                    << QList<int>{0, 6, 14, 22} << "8:00 AM"
                                    << QStringList{"Sat", "Sun", "Mon"};
        // Here 03:00 GMT is 22:00 Friday local; 24 / 6 = 4 steps give 5 columns. Column 1 (09:00
        // GMT, 04:00 local) is the first column on Saturday.
        QTest::newRow("local time, west") << "2014-03-01T03:00:00" << 6 << 1 << false << -5 << 5
                                          << QList<int>{0, 1, 5} << "10:00 PM" << QStringList{"Fri", "Sat"};
        // 7 × 24 hourly steps plus one give 169 columns, with a day starting every 24 columns.
        QTest::newRow("hourly week") << "2014-03-01T00:00:00" << 1 << 7 << true << 0 << 169
                                     << QList<int>{0, 24, 48, 72, 96, 120, 144, 168} << "12:00 AM"
                                     << QStringList{"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
    }

    void days()
    {
        QFETCH(QString, reference);
        QFETCH(int, interval);
        QFETCH(int, days);
        QFETCH(bool, useGMT);
        QFETCH(int, offsetHours);
        QFETCH(int, columns);
        QFETCH(QList<int>, firstColumns);
        QFETCH(QString, firstLabel);
        QFETCH(QStringList, titles);
        const ForecastTimeAxis time = axis(reference, interval, days, useGMT, QTimeZone(offsetHours * 3600));
        QVERIFY(time.isValid());
        QCOMPARE(time.columnCount(), columns);
        QCOMPARE(time.firstColumnOfDays(), firstColumns);
        // The narrow no-break space that locale data may put before AM/PM is turned into a plain
        // space before comparing.
        QCOMPARE(time.stepLabel(0).replace(QChar(0x202f), u' '), firstLabel);
        QCOMPARE(time.segmentTitles(false), titles);
        // The grid marks the same columns as where the days begin, each named by its day.
        for (int column = 0; column <= firstColumns.last(); ++column) {
            QCOMPARE(time.beginsDay(column), firstColumns.contains(column));
            const qsizetype day = firstColumns.indexOf(column);
            // firstColumns can hold more entries than there are titles (4 against 3 above), so
            // only boundaries that have a name are checked against it.
            if (day >= 0 && day < titles.size())
                QCOMPARE(time.dayAndTimeLabel(column), titles.at(day) + u' ' + time.stepLabel(column));
        }
    }

    void tabletTitlesCarryTheDate()
    {
        const ForecastTimeAxis time = axis("2014-03-01T06:00:00", 3, 2, true);
        // The tablet form adds month and day after the weekday.
        QCOMPARE(time.segmentTitles(true), (QStringList{"Sat 3/01", "Sun 3/02", "Mon 3/03"}));
        ForecastTimeAxis::Settings settings;
        settings.referenceTime = "2014-03-01T06:00:00";
        settings.interval = 3;
        settings.numberOfDays = 2;
        settings.useGMT = true;
        settings.locale = QLocale(QLocale::German, QLocale::Germany);
        QCOMPARE(ForecastTimeAxis(settings).segmentTitles(true).first(), QStringLiteral("Sa 01.3"));
    }

    // Locales whose short formats read badly in the forecast: a month name with
    // blanks around it, and seconds on whole hours.
    void labelsReadInEveryLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        // The C locale gets "3-01" and a 24-hour "06:00", with no seconds.
        QTest::newRow("C") << QLocale::c() << "Sat 3-01" << "06:00";
        QTest::newRow("English, Britain") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "Sat 01/3" << "06:00";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "Sa 01.3" << "06:00";
        QTest::newRow("English, US") << QLocale(QLocale::English, QLocale::UnitedStates) << "Sat 3/01" << "6:00 AM";
    }

    void labelsReadInEveryLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, title);
        QFETCH(QString, label);
        ForecastTimeAxis::Settings settings;
        settings.referenceTime = "2014-03-01T06:00:00";
        settings.interval = 3;
        settings.numberOfDays = 2;
        settings.useGMT = true;
        settings.locale = locale;
        const ForecastTimeAxis time(settings);
        QCOMPARE(time.segmentTitles(true).first(), title);
        QCOMPARE(time.stepLabel(0).replace(QChar(0x202f), u' '), label);
    }

    void segmentForScrollPosition_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("segment");
        // The position is counted in columns: Sunday begins at column 6 and Monday at 14, so 14.5
        // falls on Monday, a negative position gives -1, and one past the grid stays on the last
        // day.
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("before the second day") << 5.99 << 0;
        QTest::newRow("second day") << 6.0 << 1;
        QTest::newRow("offset 1450") << 14.5 << 2;
        QTest::newRow("pulled left") << -0.3 << -1;
        QTest::newRow("past the last day") << 30.0 << 2;
    }

    void segmentForScrollPosition()
    {
        QFETCH(double, position);
        QFETCH(int, segment);
        QCOMPARE(axis("2014-03-01T06:00:00", 3, 2, true).segmentForColumnPosition(position), segment);
    }

    void todaysSegment_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("segment");
        QTest::newRow("at the start") << "2014-03-01T06:00:00" << 0;
        // Whole elapsed days count, not midnights.
        QTest::newRow("next morning before six") << "2014-03-02T05:00:00" << 0;
        QTest::newRow("next day") << "2014-03-02T07:00:00" << 1;
        QTest::newRow("third day") << "2014-03-03T12:00:00" << 2;
        // Times after the forecast's last day, or before its reference time, give -1.
        QTest::newRow("after the forecast") << "2014-03-09T12:00:00" << -1;
        QTest::newRow("clock set back") << "2014-02-27T12:00:00" << -1;
    }

    void todaysSegment()
    {
        QFETCH(QString, now);
        QFETCH(int, segment);
        QCOMPARE(axis("2014-03-01T06:00:00", 3, 2, true).segmentForDate(gmt(now)), segment);
    }

    void unusableReplies_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("interval");
        QTest::newRow("zero interval") << "2014-03-01T06:00:00" << 0;
        QTest::newRow("negative interval") << "2014-03-01T06:00:00" << -3;
        QTest::newRow("no reference time") << "" << 3;
        QTest::newRow("garbled reference time") << "yesterday" << 3;
    }

    void unusableReplies()
    {
        QFETCH(QString, reference);
        QFETCH(int, interval);
        // Each unusable reply must give an invalid axis that reports zero columns and days, no
        // titles and -1 for any date, rather than failing.
        const ForecastTimeAxis time = axis(reference, interval, 2, true);
        QVERIFY(!time.isValid());
        QCOMPARE(time.columnCount(), 0);
        QCOMPARE(time.dayCount(), 0);
        QVERIFY(time.segmentTitles(true).isEmpty());
        QCOMPARE(time.segmentForDate(gmt("2014-03-01T06:00:00")), -1);
    }
};

QTEST_MAIN(TimeAxisTest)
#include "tst_timeaxis.moc"
