/*
 * Tests for choosing files: FileChooser::chooseFile opens a QFileDialog under the given window and
 * answers through a callback once the dialog closes. FileDialogImagePicker::readPicture turns a
 * path into a result holding either a picture or an error text. Each case writes its files into a
 * QTemporaryDir, finds the dialog with findChild, drives it directly and closes it. The phone and
 * tablet layouts of the dialog are also saved as screenshots.
 */
#include "support/Screenshots.h"
#include "ui/FileChooser.h"
#include "ui/FileDialogImagePicker.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// Choosing a picture file: the dialog does not block, reports the chosen
// path or nothing, and a file that is no picture gives an error, not an empty
// picture.
class FileChooserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chooseOrCancel_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void chooseOrCancel()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/a.png");
        // A real 8×4 PNG, so the "*.png" filter lists it and selecting it is a real choice.
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));

        QWidget window;
        window.show();
        // An optional tells "not called yet" apart from "called with an empty path", which is how
        // a cancel is reported.
        std::optional<QString> chosen;
        FileChooser::chooseFile(&window, QStringLiteral("Pick"), dir.path(), QStringLiteral("Pictures (*.png)"),
                                [&chosen](const QString &file) { chosen = file; });
        QVERIFY(!chosen); // nothing blocks: the answer comes later
        // findChild can find the dialog only because it sits under the window.
        auto *dialog = window.findChild<QFileDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        if (accept) {
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept();
        } else {
            static_cast<QDialog *>(dialog)->reject();
        }
        // By now accept or reject has closed the dialog and the callback has run.
        QVERIFY(chosen);
        QCOMPARE(*chosen, accept ? path : QString());
    }

    void opensInTheFolderOrHomeWithNoNameWithinTheWindow_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("folder there") << true;
        QTest::newRow("folder missing") << false;
    }

    void opensInTheFolderOrHomeWithNoNameWithinTheWindow()
    {
        QFETCH(bool, folderExists);
        QTemporaryDir dir;
        // A folder inside the temporary dir; the "folder missing" row never creates it, so the
        // dialog has to fall back to the home folder.
        const QString folder = dir.filePath(QStringLiteral("Pictures"));
        if (folderExists)
            QVERIFY(QDir().mkpath(folder));
        QWidget window;
        // A phone-sized window, which the dialog must not outgrow.
        window.resize(320, 568);
        window.show();
        FileChooser::chooseFile(&window, QStringLiteral("Pick"), folder, QStringLiteral("Pictures (*.png)"),
                                [](const QString &) {});
        auto *dialog = window.findChild<QFileDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(QDir(dialog->directory()).absolutePath(), folderExists ? folder : QDir::homePath());
        // "fileNameEdit" and, below, "fileTypeCombo" are object names inside Qt's own widget-based
        // file dialog, so these lookups find nothing if a native dialog is shown instead.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QVERIFY(name->text().isEmpty());
        QVERIFY(dialog->width() <= window.width());
        if (folderExists)
            QVERIFY(Screenshots::saveAs(dialog, QStringLiteral("file-chooser-phone.png")));
        dialog->reject();
    }

    // The file list's columns show their whole texts and titles (the size
    // "222 bytes", "Date Modified" and the date) in the phone's and the
    // tablet's window, side by side with nothing to scroll to; the phone
    // leaves out the size and the kind. The kind of file asked for reads
    // whole too.
    void columnsShowTheirWholeTexts_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("phone") << QSize(320, 568);
        QTest::newRow("tablet") << QSize(1024, 768);
    }

    void columnsShowTheirWholeTexts()
    {
        QFETCH(QSize, windowSize);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("chart.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // write returns the count of bytes written, so anything short of 222 fails here rather
        // than later in the size column.
        QVERIFY(file.write(QByteArray(222, 'x')) == 222);
        file.close();
        QWidget window;
        window.resize(windowSize);
        window.show();
        FileChooser::chooseFile(&window, QStringLiteral("Pick"), dir.path(),
                                QStringLiteral("Charts (*.png *.chart)"), [](const QString &) {});
        auto *dialog = window.findChild<QFileDialog *>();
        QVERIFY(dialog);
        // Only the detail view has the columns checked below.
        dialog->setViewMode(QFileDialog::Detail);
        auto *kinds = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(kinds);
        // The filter's text, "Charts (*.png *.chart)", has to fit in the combo with more than 20
        // pixels to spare.
        QVERIFY2(kinds->fontMetrics().horizontalAdvance(kinds->currentText()) < kinds->width() - 20,
                 qPrintable(kinds->currentText()));
        auto *files = dialog->findChild<QTreeView *>();
        QVERIFY(files);
        // The file list fills in asynchronously, so the test polls for up to 30 seconds until the
        // one file is listed.
        QVERIFY(QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) == 1; }, 30000));
        // Lets the header settle its section sizes after the row arrives.
        QCoreApplication::processEvents();
        const QModelIndex row = files->model()->index(0, 0, files->rootIndex());
        QHeaderView *header = files->header();
        int visible = 0;
        // Each shown column must be wider than both its title and the file's text in it; hidden
        // columns are skipped and not counted.
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            ++visible;
            const QString title = files->model()->headerData(column, Qt::Horizontal).toString();
            for (const QString &text : {row.siblingAtColumn(column).data().toString(), title}) {
                const int needed = files->fontMetrics().horizontalAdvance(text);
                QVERIFY2(header->sectionSize(column) > needed,
                         qPrintable(QStringLiteral("%1: %2 < %3").arg(text).arg(header->sectionSize(column)).arg(needed)));
            }
        }
        // Wider than 500 pixels all four columns show; at 320 only two do.
        QCOMPARE(visible, windowSize.width() > 500 ? 4 : 2);
        QVERIFY(!header->isSectionHidden(3)); // when each file was changed
        // Nothing to scroll to.
        QVERIFY(header->length() <= files->viewport()->width());
        // Only the tablet row saves a screenshot; the phone one is taken in the earlier test.
        if (windowSize.width() > 500)
            QVERIFY(Screenshots::saveAs(dialog, QStringLiteral("file-chooser-tablet.png")));
        dialog->reject();
    }

    void readPicture()
    {
        QTemporaryDir dir;
        const QString good = dir.path() + QStringLiteral("/a.png");
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(good));
        // A valid PNG yields a picture of its own size and no error text.
        const ImagePicker::Result read = FileDialogImagePicker::readPicture(good);
        QVERIFY(read.picture && read.error.isEmpty());
        QCOMPARE(read.picture->size(), QSize(8, 4));

        // The name ends in .jpg but the bytes are plain text, so the extension alone does not make
        // it a picture.
        const QString bad = dir.path() + QStringLiteral("/b.jpg");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0);
        file.close();
        const ImagePicker::Result broken = FileDialogImagePicker::readPicture(bad);
        QVERIFY(!broken.picture);
        QVERIFY(!broken.error.isEmpty());
    }
};

QTEST_MAIN(FileChooserTest)
#include "tst_filechooser.moc"
