/*
 * Tests how PhotoAttachment prepares a picture for sending. scaledForSending resizes it according
 * to ImageSettings, and jpegForSending encodes the scaled picture, whose size the test reads back
 * from the JPEG header. The tests also cover the effect of quality on output size, an empty
 * picture, and ImageSettings::fromDefaults reading stored settings.
 */
#include "mail/PhotoAttachment.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

class PhotoAttachmentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One rule for every photo: the longer side as shown becomes the size,
    // the other keeps the proportion; nothing is enlarged; a size of 0 or
    // less, or resampling off, leaves the picture as it is.
    void scaling_data()
    {
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<bool>("resample");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QSize>("sent");

        // 3000 by 2000 at 1024 pixels gives a short side of 2000 × 1024 / 3000 = 682.67, expected
        // as 683.
        QTest::newRow("landscape") << QSize(3000, 2000) << true << 1024 << QSize(1024, 683);
        QTest::newRow("portrait") << QSize(2000, 3000) << true << 1024 << QSize(683, 1024);
        QTest::newRow("square") << QSize(1500, 1500) << true << 600 << QSize(600, 600);
        QTest::newRow("smaller is not enlarged") << QSize(800, 600) << true << 1024 << QSize(800, 600);
        QTest::newRow("exactly the size") << QSize(1024, 10) << true << 1024 << QSize(1024, 10);
        // 4000 by 2 at 100 gives 2 × 100 / 4000 = 0.05. The expected result is 1, so the short
        // side does not drop to zero.
        QTest::newRow("thin strip keeps a pixel") << QSize(4000, 2) << true << 100 << QSize(100, 1);
        QTest::newRow("resampling off") << QSize(3000, 2000) << false << 1024 << QSize(3000, 2000);
        QTest::newRow("size 0 means as it is") << QSize(3000, 2000) << true << 0 << QSize(3000, 2000);
        QTest::newRow("negative size means as it is") << QSize(3000, 2000) << true << -5 << QSize(3000, 2000);
    }

    void scaling()
    {
        QFETCH(QSize, shown);
        QFETCH(bool, resample);
        QFETCH(int, pixels);
        QFETCH(QSize, sent);

        // A single plain colour is enough here, since only the sizes are compared.
        QImage picture(shown, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ImageSettings settings;
        settings.resample = resample;
        settings.pixels = pixels;
        settings.quality = 60;
        // Both the scaled image and the encoded JPEG must have the expected size.
        // QImageReader::size reads the dimensions from the JPEG header.
        QCOMPARE(PhotoAttachment::scaledForSending(picture, settings).size(), sent);
        const std::optional<QByteArray> jpeg = PhotoAttachment::jpegForSending(picture, settings);
        QVERIFY(jpeg);
        QBuffer buffer;
        buffer.setData(*jpeg);
        QImageReader reader(&buffer, "JPEG");
        QCOMPARE(reader.size(), sent);
    }

    void qualitySetsTheCompression()
    {
        QImage picture(400, 300, QImage::Format_RGB32);
        // A varied pattern gives the encoder detail to discard, so the two quality settings give
        // clearly different sizes.
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
        }
        ImageSettings low;
        low.quality = 10;
        ImageSettings high;
        high.quality = 95;
        QVERIFY(PhotoAttachment::jpegForSending(picture, low)->size() < PhotoAttachment::jpegForSending(picture, high)->size());
    }

    void nothingToEncode()
    {
        // A null image gives no JPEG at all (an empty optional), not empty bytes.
        QVERIFY(!PhotoAttachment::jpegForSending(QImage(), ImageSettings()));
    }

    // The settings as the settings screens store them: numbers, or the
    // digits typed into a text field; quality kept within 0..100.
    void settingsFromDefaults()
    {
        QTemporaryDir dir;
        // A fresh preferences file in a temporary folder, so nothing stored earlier affects the
        // defaults.
        UserDefaults defaults(dir.path() + QStringLiteral("/prefs.plist"));
        // With nothing stored, resampling is off.
        QCOMPARE(ImageSettings::fromDefaults(defaults).resample, false);
        defaults.set(QStringLiteral("resample_images"), true);
        // The pixel size is stored as text, the way a text field saves it, and still comes back as
        // the number 800.
        defaults.set(QStringLiteral("image_pixels"), QStringLiteral("800"));
        defaults.set(QStringLiteral("image_quality"), 250);
        const ImageSettings settings = ImageSettings::fromDefaults(defaults);
        QVERIFY(settings.resample);
        QCOMPARE(settings.pixels, 800);
        // A stored quality of 250 comes back clamped to 100.
        QCOMPARE(settings.quality, 100);
    }
};

QTEST_GUILESS_MAIN(PhotoAttachmentTest)
#include "tst_photoattachment.moc"
