#pragma once

#include "ui/Idiom.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

// Screens' tests leave a picture of what a person would see in
// build-test/test-output/screens/<name>-phone.png or -tablet.png (the screen
// tour: <layout>-<screen>.png), so a change
// that looks wrong can be seen without running the application.
namespace Screenshots {

inline QString folder()
{
    return QStringLiteral(QUILLON_TEST_OUTPUT_DIR) + QStringLiteral("/screens");
}

// The dialogs showing that window opened: windows of their own (a file
// dialog, say) over it.
inline QList<QWidget *> dialogsOver(const QWidget *window)
{
    QList<QWidget *> dialogs;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && top->parentWidget() && top->parentWidget()->window() == window)
            dialogs << top;
    }
    return dialogs;
}

// The window's picture with its dialogs drawn where they show over it.
inline QImage windowWithDialogs(QWidget *window)
{
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    for (QWidget *dialog : dialogsOver(window))
        painter.drawPixmap(dialog->geometry().topLeft() - window->geometry().topLeft(), dialog->grab());
    return image;
}

// Grabs the widget as it is drawn now (call after the screen settled) and saves
// it as fileName in the folder; false when the picture is empty or could not
// be written. A window is pictured with the dialogs showing over it.
inline bool saveAs(QWidget *widget, const QString &fileName)
{
    if (!widget || !QDir().mkpath(folder()))
        return false;
    // A person sees the screen once its pending layouts have run (a bar's
    // button resized to a new title, say); a grab before them shows a state
    // no one ever sees.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage image = widget->isWindow() ? windowWithDialogs(widget) : widget->grab().toImage();
    return !image.isNull() && image.save(folder() + QLatin1Char('/') + fileName);
}

inline bool save(QWidget *widget, const QString &name, Idiom idiom)
{
    return saveAs(widget, name + (idiom == Idiom::Tablet ? QStringLiteral("-tablet.png") : QStringLiteral("-phone.png")));
}

} // namespace Screenshots
