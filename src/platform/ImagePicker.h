#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Where photos come from. The picture handed back is as it is shown: its
// orientation already applied.
class ImagePicker
{
public:
    virtual ~ImagePicker() = default;

    // Whether a camera can take the photo (none on this platform's desktop).
    virtual bool isCameraAvailable() const { return false; }
    // Lets the user choose a picture, without blocking; done gets it, or none
    // when the user cancelled. An unreadable file gives an error instead.
    struct Result
    {
        std::optional<QImage> picture;
        QString error;
    };
    virtual void pickPhoto(QWidget *parent, std::function<void(const Result &)> done) = 0;
};
