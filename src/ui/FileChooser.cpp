#include "ui/FileChooser.h"

#include <QFileDialog>

namespace FileChooser {

void chooseFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                std::function<void(const QString &path)> done)
{
    auto *dialog = new QFileDialog(parent, title, folder, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int answer) {
        const QStringList files = dialog->selectedFiles();
        done(answer == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    dialog->open();
}

} // namespace FileChooser
