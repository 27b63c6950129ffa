#pragma once

#include "ui/TableViewController.h"

#include <QFileInfoList>
#include <QString>

// The user's Documents folder as a list to attach from: its regular files
// (hidden ones and folders left out), read anew each time the list is asked
// for its rows. Choosing one reports its path; Cancel dismisses the list.
// The folder is made when it is missing, and the list's footer says where it
// is, so the user knows where to put files to attach.
class documentPickerVC : public TableViewController
{
    Q_OBJECT

public:
    explicit documentPickerVC(const QString &documentsFolder, QWidget *parent = nullptr);

    void viewDidLoad() override;
    int numberOfRowsInSection(TableView *table, int section) override;
    QString titleForFooterInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

    // The files offered, as listed last.
    QFileInfoList arrayOfFiles() const { return m_files; }

Q_SIGNALS:
    void didSelectDocument(const QString &path);

private:
    QString m_folder;
    QFileInfoList m_files;
};
