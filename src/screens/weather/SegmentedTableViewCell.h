#pragma once

#include "ui/TableViewCell.h"

#include <QString>
#include <QStringList>

#include <memory>

class QLabel;
class SegmentedControl;
class UserDefaults;

// What a segmented row shows and where it keeps its choice. The screen owns
// it; the cell only looks at it.
struct SegmentedCellData
{
    QString title;
    int titleFontSize = 14;
    QStringList items;
    int enable = -1;      // the selected segment
    bool changed = false; // the cell sets it false when it applies enable
    QString additionalText;
    QString key;          // the integer user default of the choice
};

// A row with a title, a segmented control and an optional second line. A
// choice is stored at once under the row's key. The control is as wide as its
// widest title needs in every segment (never narrower than
// minimumSegmentedWidth); when title and control do not fit side by side, the
// title goes above the control.
class SegmentedTableViewCell : public TableViewCell
{
    Q_OBJECT

public:
    explicit SegmentedTableViewCell(UserDefaults &defaults, QWidget *parent = nullptr);

    // Shows data; the same data twice changes nothing.
    void setDataDictionary(const std::shared_ptr<SegmentedCellData> &data);
    std::shared_ptr<SegmentedCellData> dataDictionary() const { return m_data.lock(); }

    QLabel *nameLabel() const { return m_nameLabel; }
    SegmentedControl *segmented() const { return m_segmented; }
    QLabel *additionalText() const { return m_additionalText; }

    QString title() const override;

    // The control's action: the selected index goes to the row's key.
    void onSelect();

    static constexpr int minimumSegmentedWidth = 160;
    // Room on either side of a segment's title.
    static constexpr int segmentPadding = 9;

protected:
    void layoutSubviews() override;

private:
    int segmentedWidth() const;

    UserDefaults &m_defaults;
    std::weak_ptr<SegmentedCellData> m_data;
    QLabel *m_nameLabel;
    SegmentedControl *m_segmented = nullptr;
    QLabel *m_additionalText = nullptr;
};
