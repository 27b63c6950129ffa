#pragma once

#include "platform/ImagePicker.h"

// Photos chosen as picture files through a file dialog over the Pictures
// folder; read with their orientation applied.
class FileDialogImagePicker : public ImagePicker
{
public:
    void pickPhoto(QWidget *parent, std::function<void(const Result &)> done) override;

    // The picture in a file as it is shown; an error when it cannot be read.
    static Result readPicture(const QString &path);
};
