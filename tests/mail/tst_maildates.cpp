#include "mail/MailDates.h"

#include <QTest>
#include <QTimeZone>

// The two ways a message's date is written, in the locale's own order: one for
// every list, one for every header.
class MailDatesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listAndHeaderDates_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("header");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        const QDateTime morning(QDate(2026, 11, 2), QTime(8, 5));
        const QDateTime evening(QDate(2026, 12, 12), QTime(21, 30));
        const QString us8 = us.toString(QTime(8, 5), QLocale::ShortFormat);
        const QString us21 = us.toString(QTime(21, 30), QLocale::ShortFormat);
        QTest::newRow("US, earlier") << us << morning << "Nov 2, 2026" << "Nov 2, 2026, " + us8;
        QTest::newRow("US, yesterday") << us << evening << "Yesterday" << "Dec 12, 2026, " + us21;
        QTest::newRow("US, today") << us << QDateTime(QDate(2026, 12, 13), QTime(0, 1)) << "Today"
                                   << "Dec 13, 2026, " + us.toString(QTime(0, 1), QLocale::ShortFormat);
        // The weekday goes, whatever its punctuation; the month stays short.
        QTest::newRow("German, earlier") << german << morning << german.toString(QDate(2026, 11, 2), "d. MMM yyyy")
                                         << german.toString(QDate(2026, 11, 2), "d. MMM yyyy") + ", 08:05";
        QTest::newRow("no date") << us << QDateTime() << "" << "";
    }

    void listAndHeaderDates()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, date);
        QFETCH(QString, list);
        QFETCH(QString, header);
        QCOMPARE(MailDates::listDate(date, QDate(2026, 12, 13), locale), list);
        QCOMPARE(MailDates::headerDate(date, locale), header);
        QVERIFY(!header.contains(locale.dayName(date.date().dayOfWeek())) || header.isEmpty());
    }

    // A date stored in universal time is written in the device's time zone:
    // the day a list names is the day the header names.
    void listAndHeaderAgreeOnTheDay()
    {
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QDateTime utc(QDate(2026, 6, 30), QTime(23, 30), QTimeZone::utc());
        const QDate localDay = utc.toLocalTime().date();
        const QString list = MailDates::listDate(utc, QDate(2027, 1, 1), us);
        QVERIFY(MailDates::headerDate(utc, us).startsWith(list + QStringLiteral(", ")));
        QVERIFY(list.contains(QString::number(localDay.day())));
    }
};

QTEST_MAIN(MailDatesTest)
#include "tst_maildates.moc"
