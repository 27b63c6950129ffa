#include "common/UserDefaultKeys.h"
#include "screens/settings/ImageSettingsVC.h"
#include "screens/settings/Settings.h"
#include "support/LaunchedApp.h"
#include "support/Screenshots.h"
#include "ui/ScaledSlider.h"
#include "ui/Switch.h"

#include <QAccessible>
#include <QLabel>
#include <QSlider>
#include <QTest>

// The image settings screen: every change stored at once; the photo length
// only within its bounds, so a photo never vanishes.
class ImageSettingsTest : public QObject
{
    Q_OBJECT

    static ImageSettingsVC *openFromSettings(LaunchedApp &app)
    {
        auto *settings = new Settings(app.delegate->settingsServices());
        NavigationController *navigation = app.delegate->navigationController();
        if (!navigation->pushViewController(settings, false))
            return nullptr;
        TableView *table = app.probe().tableView(QStringLiteral("settingsTable"));
        const int row = int(settings->routes().indexOf(Settings::Images));
        if (!app.probe().tapRow(table, {1, row}))
            return nullptr;
        return qobject_cast<ImageSettingsVC *>(navigation->topViewController());
    }

private Q_SLOTS:
    void showsAndStoresTheSettings_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    void showsAndStoresTheSettings()
    {
        QFETCH(Idiom, idiom);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch(idiom);
        UserDefaults &defaults = delegate.defaults();
        ImageSettingsVC *screen = nullptr;
        if (idiom == Idiom::Phone) {
            screen = openFromSettings(app);
        } else {
            // On a tablet the screen opens in a popover.
            screen = new ImageSettingsVC(defaults);
            QVERIFY(delegate.navigationController()->pushViewController(screen, false));
        }
        QVERIFY(screen);
        QCOMPARE(screen->title(), QStringLiteral("Images"));
        // The registered defaults.
        QVERIFY(screen->resampleSwitch()->isOn());
        QCOMPARE(screen->pixels()->text(), QStringLiteral("1024"));
        QCOMPARE(screen->imageSetting()->text(), QStringLiteral("(60)"));
        // A screen reader hears the quality the screen shows.
        QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(screen->resolution());
        QVERIFY(slider && slider->valueInterface());
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("60"));
        QCOMPARE(slider->valueInterface()->currentValue().toDouble(), 60.0);
        QCOMPARE(slider->valueInterface()->maximumValue().toDouble(), 100.0);
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("image-settings"), idiom));

        QTest::mouseClick(screen->resampleSwitch(), Qt::LeftButton);
        QVERIFY(!defaults.boolean(UserDefaultKeys::resampleImages));

        // 79.6 stores 79 and shows "(80)".
        screen->resolution()->setSliderPosition(796);
        Q_EMIT screen->resolution()->sliderMoved(796);
        QCOMPARE(defaults.integer(UserDefaultKeys::imageQuality), 79);
        QCOMPARE(screen->imageSetting()->text(), QStringLiteral("(80)"));
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("80"));

        // Set by a screen reader, the quality is stored as a drag stores it;
        // a key moves it by a whole percent.
        slider->valueInterface()->setCurrentValue(45.0);
        QTRY_COMPARE_WITH_TIMEOUT(defaults.integer(UserDefaultKeys::imageQuality), 45, 30000);
        QCOMPARE(screen->imageSetting()->text(), QStringLiteral("(45)"));
        screen->resolution()->setFocus();
        QTest::keyClick(screen->resolution(), Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(defaults.integer(UserDefaultKeys::imageQuality), 46, 30000);
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("46"));
    }

    // Each edit stores the length it leaves, when that length can scale a
    // photo to something; otherwise the last good one stays.
    void thePhotoLengthIsStoredOnlyWithinBounds()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        UserDefaults &defaults = delegate.defaults();
        ImageSettingsVC *screen = openFromSettings(app);
        QVERIFY(screen);
        TextField *pixels = screen->pixels();
        LaunchedApp::erase(pixels);
        QCOMPARE(defaults.integer(UserDefaultKeys::imagePixels), 1024);
        const QList<std::pair<QString, int>> typed{{"1", 1024}, {"2", 1024}, {"0", 120}, {"0", 1200}};
        for (const auto &[key, stored] : typed) {
            LaunchedApp::type(pixels, key);
            QCOMPARE(defaults.integer(UserDefaultKeys::imagePixels), stored);
        }
        auto *problem = screen->findChild<QLabel *>(QStringLiteral("pixelsProblem"));
        QVERIFY(problem);
        QVERIFY(problem->isHidden());
        LaunchedApp::erase(pixels);
        LaunchedApp::type(pixels, "0");
        QTest::keyClick(pixels, Qt::Key_Return);
        QCOMPARE(defaults.integer(UserDefaultKeys::imagePixels), 1200);
        // Typing done: the field shows what is kept, and the line under it why.
        QCOMPARE(pixels->text(), QStringLiteral("1200"));
        const QString bounds = QStringLiteral("The longer side is from 100 to 10000 pixels; it stays 1200.");
        QCOMPARE(problem->text(), bounds);
        QVERIFY(problem->isVisible());
        QCOMPARE(pixels->accessibleDescription(), bounds);
        // A length within the bounds is kept, and the line goes.
        LaunchedApp::erase(pixels);
        LaunchedApp::type(pixels, "800");
        QVERIFY(problem->isHidden());
        QCOMPARE(defaults.integer(UserDefaultKeys::imagePixels), 800);
        LaunchedApp::erase(pixels);
        LaunchedApp::type(pixels, "-5");
        pixels->clearFocus();
        QCOMPARE(defaults.integer(UserDefaultKeys::imagePixels), 800);
        QCOMPARE(pixels->text(), QStringLiteral("800"));
        QVERIFY(problem->isVisible());
    }
};

QTEST_MAIN(ImageSettingsTest)
#include "tst_imagesettings.moc"
