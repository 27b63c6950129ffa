#include "ui/FileDialogImagePicker.h"

#include "ui/FileChooser.h"

#include <QImageReader>
#include <QStandardPaths>

ImagePicker::Result FileDialogImagePicker::readPicture(const QString &path)
{
    QImageReader reader(path);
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
    FileChooser::chooseFile(parent, QStringLiteral("Photo from Camera Roll"),
                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                            QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.gif *.webp)"),
                            [done = std::move(done)](const QString &path) {
                                done(path.isNull() ? Result{} : readPicture(path));
                            });
}
