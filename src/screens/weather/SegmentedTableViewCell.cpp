#include "SegmentedTableViewCell.h"

#include "platform/UserDefaults.h"
#include "ui/SegmentedControl.h"

#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSegmentedCell, "quillon.ui.segmentedcell")

namespace {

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
    if (!data || m_data.lock() == data)
        return;
    m_data = data;
    m_nameLabel->setText(data->title);
    setPixelSize(m_nameLabel, data->titleFontSize);
    delete m_segmented;
    m_segmented = new SegmentedControl(data->items, this);
    m_segmented->setObjectName(QStringLiteral("segmented"));
    m_segmented->setAccessibleName(data->title);
    setPixelSize(m_segmented, 14, true);
    if (!data->items.isEmpty()) {
        m_segmented->setSelectedSegmentIndex(data->enable);
        data->changed = false;
    }
    connect(m_segmented, &SegmentedControl::valueChanged, this, &SegmentedTableViewCell::onSelect);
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
    m_defaults.set(data->key, qlonglong(m_segmented->selectedSegmentIndex()));
}

void SegmentedTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const int w = width();
    const bool wide = w > 500;
    m_nameLabel->setGeometry(wide ? 70 : 20, 0, int(0.38 * w) - 10, 50);
    if (wide)
        setPixelSize(m_nameLabel, 16);
    if (m_segmented)
        m_segmented->setGeometry(w - (wide ? 200 : 180), 9, 160, 30);
    if (m_additionalText)
        m_additionalText->setGeometry(20, 43, 280, 14);
}
