/*
 * Lays out a table row from a SegmentedCellData. setDataDictionary builds a fresh SegmentedControl
 * for the data's items, selects data->enable and wires the control to onSelect, which writes the
 * chosen index under data->key in the user defaults. The cell holds the data only through a weak
 * pointer, so once the screen lets it go, onSelect only warns. layoutSubviews puts the title and
 * control side by side when the title and segmentedWidth fit, and stacks them otherwise.
 */
#include "SegmentedTableViewCell.h"

#include "platform/UserDefaults.h"
#include "ui/SegmentedControl.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSegmentedCell, "quillon.ui.segmentedcell")

namespace {

// Bold is set on every call, so a call without bold takes bold off.
void setPixelSize(QWidget *widget, int size, bool bold = false)
{
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

SegmentedTableViewCell::SegmentedTableViewCell(UserDefaults &defaults, QWidget *parent)
    : TableViewCell(Style::Default, {}, parent)
    , m_defaults(defaults)
    , m_nameLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("segmentedTableViewCell"));
    setAccessoryType(AccessoryType::None);
    setSelectionStyle(SelectionStyle::None);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    setPixelSize(m_nameLabel, 14);
}

QString SegmentedTableViewCell::title() const
{
    return m_nameLabel->text();
}

void SegmentedTableViewCell::setDataDictionary(const std::shared_ptr<SegmentedCellData> &data)
{
    // The weak pointer is locked to compare. Expired data counts as different and is applied
    // again.
    if (!data || m_data.lock() == data)
        return;
    m_data = data;
    m_nameLabel->setText(data->title);
    setPixelSize(m_nameLabel, data->titleFontSize);
    // The old control is deleted along with its connection to onSelect, so only the new control
    // reports choices.
    delete m_segmented;
    m_segmented = new SegmentedControl(data->items, this);
    m_segmented->setObjectName(QStringLiteral("segmented"));
    m_segmented->setAccessibleName(data->title);
    setPixelSize(m_segmented, 14, true);
    if (!data->items.isEmpty()) {
        // With no items there is nothing to select, and changed is left as it was.
        m_segmented->setSelectedSegmentIndex(data->enable);
        data->changed = false;
    }
    connect(m_segmented, &SegmentedControl::valueChanged, this, &SegmentedTableViewCell::onSelect);
    // The second line's label exists only while there is text for it, and it is made once and
    // reused.
    if (data->additionalText.isEmpty()) {
        delete m_additionalText;
        m_additionalText = nullptr;
    } else {
        if (!m_additionalText) {
            m_additionalText = new QLabel(this);
            m_additionalText->setObjectName(QStringLiteral("additionalText"));
            setPixelSize(m_additionalText, 12);
        }
        m_additionalText->setText(data->additionalText);
    }
    m_segmented->show();
    layoutSubviews();
}

void SegmentedTableViewCell::onSelect()
{
    const auto data = m_data.lock();
    if (!data || data->key.isEmpty()) {
        qCWarning(lcSegmentedCell) << "no key set?";
        return;
    }
    // The index is stored as a 64-bit integer under the row's key.
    m_defaults.set(data->key, qlonglong(m_segmented->selectedSegmentIndex()));
}

int SegmentedTableViewCell::segmentedWidth() const
{
    if (!m_segmented || m_segmented->numberOfSegments() == 0)
        return minimumSegmentedWidth;
    // The segments share the width equally: each must hold the widest title.
    const QFontMetrics metrics(m_segmented->font());
    int widest = 0;
    for (int i = 0; i < m_segmented->numberOfSegments(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(m_segmented->titleForSegment(i)));
    // Three titles with the widest at 40 px give 3 × (40 + 18) = 174. Two titles with the widest
    // at 30 px give 96, which is raised to 160.
    return std::max(minimumSegmentedWidth, m_segmented->numberOfSegments() * (widest + 2 * segmentPadding));
}

void SegmentedTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const int w = width();
    // Above 500 px the title grows to 16 px and the margins widen to 70 and 40.
    const bool wide = w > 500;
    if (wide)
        setPixelSize(m_nameLabel, 16);
    const int left = wide ? 70 : 20;
    const int right = wide ? 40 : 10;
    const int gap = 8;
    // The width is clamped to the room between the margins, so on a very narrow cell the control
    // shrinks, down to zero.
    const int segmented = std::min(segmentedWidth(), std::max(0, w - left - right));
    const int titleWidth = QFontMetrics(m_nameLabel->font()).horizontalAdvance(m_nameLabel->text());
    // At 320 px with a 100 px title: 20 + 100 + 8 + 160 + 10 = 298 fits, giving the title 122 px
    // and placing the control at x = 150. A 150 px title needs 348 and is stacked.
    if (left + titleWidth + gap + segmented + right <= w) {
        // Title and segments side by side, the segments at the right.
        m_nameLabel->setGeometry(left, 0, w - right - segmented - gap - left, 50);
        if (m_segmented)
            m_segmented->setGeometry(w - right - segmented, 9, segmented, 30);
    } else {
        // Too narrow for both: the title above, the segments below it.
        m_nameLabel->setGeometry(left, 1, w - left - right, 17);
        if (m_segmented)
            m_segmented->setGeometry(w - right - segmented, 18, segmented, 30);
    }
    if (m_additionalText)
        m_additionalText->setGeometry(20, 43, std::max(0, w - 20 - right), 14);
}
