#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// Photos for tests that need a picture from the camera roll: a colour
// gradient with a diagonal stripe, so its JPEG is neither trivial nor the
// same in every orientation.
namespace TestPictures {

inline QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const bool stripe = std::abs(x - y) < 40;
            line[x] = stripe ? qRgb(250, 250, 250)
                             : qRgb(255 * x / size.width(), 255 * y / size.height(), 128);
        }
    }
    return image;
}

} // namespace TestPictures
