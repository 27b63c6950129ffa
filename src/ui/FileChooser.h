#pragma once

#include <QString>

#include <functional>

class QWidget;

// Lets the user choose one existing file in a dialog of the kit's own look,
// without blocking; done gets its path, or a null string when cancelled.
namespace FileChooser {
void chooseFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                std::function<void(const QString &path)> done);
}
