#pragma once

#include <QListWidget>
#include <QStringList>

// A one-column picker: a list of row titles with one selected row.
// didSelectRow comes only from the user's choice; selectRow() from code is quiet.
class PickerView : public QListWidget
{
    Q_OBJECT

public:
    explicit PickerView(QWidget *parent = nullptr);

    void setTitles(const QStringList &titles);
    int numberOfRows() const { return count(); }
    // A row out of range selects the nearest row; none when the picker is empty.
    void selectRow(int row, bool animated);
    // -1 when nothing is selected.
    int selectedRow() const;

Q_SIGNALS:
    void didSelectRow(int row);

private:
    bool m_quiet = false;
};
