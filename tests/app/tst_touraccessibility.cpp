#include "support/AccessibilityAudit.h"
#include "support/ScreenTour.h"

#include <QTest>

Q_DECLARE_METATYPE(Idiom)

// Every screen of the tour, in both layouts, as a screen reader and a keyboard
// meet it: every control named in words, no invisible characters, and Tab
// going the way the eye reads.
class TourAccessibilityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyScreenReadsWellAndTabsInOrder_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<int>("stop");
        for (Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            const QList<ScreenTour::Stop> &stops = ScreenTour::stops();
            for (int i = 0; i < stops.size(); ++i) {
                if (ScreenTour::isIn(stops[i], idiom))
                    QTest::addRow("%s-%s", qPrintable(ScreenTour::layoutName(idiom)), qPrintable(stops[i].name))
                        << idiom << i;
            }
        }
    }

    void everyScreenReadsWellAndTabsInOrder()
    {
        QFETCH(Idiom, idiom);
        QFETCH(int, stop);
        QStringList found;
        QString why;
        const bool reached = ScreenTour::visit(ScreenTour::stops().at(stop), idiom,
                                               [&](const ScreenTour::Visit &visit) {
                                                   found = AccessibilityAudit::findings(visit.app.delegate->window());
                                               },
                                               &why);
        QVERIFY2(reached, qPrintable(why));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_MAIN(TourAccessibilityTest)
#include "tst_touraccessibility.moc"
