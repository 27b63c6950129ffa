#include "ui/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QTreeView>

namespace {

// Narrower than this (a phone), the dialog keeps to what the choice needs.
constexpr int narrowWindowWidth = 480;

// The file list of a phone-wide dialog: the names, elided where long, and
// when each was changed, whole. The folder list beside it, the size and the
// kind would only push the date out of sight, cut to its first letter.
void fitNarrowWindow(QFileDialog *dialog)
{
    // "Contacts", not "Contacts (*.vcf *.vcard)" cut off mid-pattern: the
    // list shows only files that match anyway.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    if (QWidget *sidebar = dialog->findChild<QWidget *>(QStringLiteral("sidebar")))
        sidebar->hide();
    if (QTreeView *files = dialog->findChild<QTreeView *>()) {
        QHeaderView *header = files->header();
        header->setStretchLastSection(false);
        constexpr int name = 0, size = 1, kind = 2, changed = 3;
        header->setSectionHidden(size, true);
        header->setSectionHidden(kind, true);
        header->setSectionResizeMode(name, QHeaderView::Stretch);
        header->setSectionResizeMode(changed, QHeaderView::ResizeToContents);
        files->setTextElideMode(Qt::ElideMiddle);
    }
}

} // namespace

namespace FileChooser {

void chooseFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                std::function<void(const QString &path)> done)
{
    // A folder that does not exist would be typed into the name field, over
    // the parent folder; the home folder is the honest place to start then.
    const QString start = QFileInfo(folder).isDir() ? folder : QDir::homePath();
    auto *dialog = new QFileDialog(parent, title, start, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->selectFile(QString());

    const QPointer<QWidget> window = parent ? parent->window() : nullptr;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, window, done = std::move(done)](int answer) {
        // The window it was opened over gets the keyboard back, so that what
        // done() puts the focus on has it at once; without a window manager
        // nothing else would hand it back.
        if (window)
            window->activateWindow();
        const QStringList files = dialog->selectedFiles();
        done(answer == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    // Each column of the file list is as wide as what it shows ("222 bytes",
    // a full date): the dialog's own widths cut them in the middle beside
    // empty space. A window too narrow for all of them scrolls sideways.
    if (QTreeView *files = dialog->findChild<QTreeView *>()) {
        // Every column, whatever an earlier dialog (a phone's) left behind:
        // the dialogs share the columns they show.
        for (int column = 0; column < files->header()->count(); ++column)
            files->header()->setSectionHidden(column, false);
        files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        files->header()->setStretchLastSection(false);
    }
    if (parent && parent->window()->width() < narrowWindowWidth)
        fitNarrowWindow(dialog);
    dialog->open();
    // The dialog keeps to the window it is opened over, the phone's too: its
    // layout would otherwise ask for the room of a desktop's side panel.
    if (parent) {
        if (QLayout *layout = dialog->layout())
            layout->setSizeConstraint(QLayout::SetNoConstraint);
        dialog->setMinimumSize(1, 1);
        dialog->setGeometry(parent->window()->geometry());
        // Its size is the window's: a grip to resize it would only stick out
        // of the window's corner.
        dialog->setSizeGripEnabled(false);
    }
}

} // namespace FileChooser
