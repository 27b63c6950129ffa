/*
 * Shows a non-native file dialog over the Pictures folder without blocking, then passes the chosen
 * file's picture, or an error text, to the caller's callback. Cancelling yields an empty Result.
 */
#include "ui/FileDialogImagePicker.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

ImagePicker::Result FileDialogImagePicker::readPicture(const QString &path)
{
    QImageReader reader(path);
    // Applies the file's orientation metadata, so the picture comes out as it is shown rather than
    // as it is stored.
    reader.setAutoTransform(true);
    Result result;
    QImage picture = reader.read();
    if (picture.isNull())
        result.error = QStringLiteral("The picture could not be read: %1").arg(reader.errorString());
    else
        result.picture = std::move(picture);
    return result;
}

void FileDialogImagePicker::pickPhoto(QWidget *parent, std::function<void(const Result &)> done)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Photo from Camera Roll"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.gif *.webp)"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The dialog deletes itself once closed, so pickPhoto returns at once and done runs later from
    // finished.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int answer) {
        const QStringList files = dialog->selectedFiles();
        if (answer != QDialog::Accepted || files.isEmpty())
            done(Result{});
        else
            done(readPicture(files.first()));
    });
    dialog->open();
}
