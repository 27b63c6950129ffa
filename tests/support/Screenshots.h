#pragma once

#include "ui/Idiom.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// Screens' tests leave a picture of what a person would see in
// build-test/test-output/screens/<name>-phone.png or -tablet.png, so a change
// that looks wrong can be seen without running the application.
namespace Screenshots {

inline QString folder()
{
    return QStringLiteral(QUILLON_TEST_OUTPUT_DIR) + QStringLiteral("/screens");
}

// Grabs the widget as it is drawn now (call after the screen settled) and saves
// it; false when the picture is empty or could not be written.
inline bool save(QWidget *widget, const QString &name, Idiom idiom)
{
    if (!widget || !QDir().mkpath(folder()))
        return false;
    const QImage image = widget->grab().toImage();
    if (image.isNull())
        return false;
    const QString suffix = idiom == Idiom::Tablet ? QStringLiteral("-tablet.png") : QStringLiteral("-phone.png");
    return image.save(folder() + QLatin1Char('/') + name + suffix);
}

} // namespace Screenshots
