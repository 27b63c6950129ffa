#include "screens/weather/weatherCollectionCells.h"

#include "screens/weather/WeatherIcons.h"
#include "ui/FocusMark.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace {

QLabel *cellLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

// The rule down the left edge of a day's first column.
constexpr int dayRuleWidth = 3;
constexpr int dateTextSize = 14;
constexpr int smallestDateTextSize = 10;

} // namespace

void weatherGridCell::setBeginsDay(bool beginsDay)
{
    if (m_beginsDay == beginsDay)
        return;
    m_beginsDay = beginsDay;
    update();
}

void weatherGridCell::paintEvent(QPaintEvent *)
{
    // White over the grid's grey, whatever palette the cell inherits.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_beginsDay)
        painter.fillRect(0, 0, dayRuleWidth, height(), QColor(0x3a, 0x3a, 0x3a));
    FocusMark::paintIfFocused(painter, *this);
}

void weatherGridCell::focusInEvent(QFocusEvent *event)
{
    CollectionViewCell::focusInEvent(event);
    update();
}

void weatherGridCell::focusOutEvent(QFocusEvent *event)
{
    CollectionViewCell::focusOutEvent(event);
    update();
}

weatherCollectionIconCell::weatherCollectionIconCell(QWidget *parent)
    : weatherGridCell(parent)
    , m_dateLabel(cellLabel(contentView()))
    , m_imageView(new QLabel(contentView()))
{
    setObjectName(QStringLiteral("weatherCollectionIconCell"));
    m_dateLabel->setObjectName(QStringLiteral("dateLabel"));
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAlignment(Qt::AlignCenter);
    resize(100, 72);
}

void weatherCollectionIconCell::resizeEvent(QResizeEvent *event)
{
    weatherGridCell::resizeEvent(event);
    m_dateLabel->setGeometry(0, 0, width(), 20);
    fitDateText();
    m_imageView->setGeometry(0, 25, width(), std::max(0, height() - 40));
    setTheImage(m_image);
}

void weatherCollectionIconCell::setDateText(const QString &text)
{
    m_dateLabel->setText(text);
    fitDateText();
    updateAccessibleName();
}

void weatherCollectionIconCell::fitDateText()
{
    // Centred, the text keeps clear of a rule on either side.
    const int room = width() - 2 * (dayRuleWidth + 1);
    QFont font = m_dateLabel->font();
    int size = dateTextSize;
    font.setPixelSize(size);
    while (size > smallestDateTextSize && QFontMetrics(font).horizontalAdvance(m_dateLabel->text()) > room)
        font.setPixelSize(--size);
    m_dateLabel->setFont(font);
}

void weatherCollectionIconCell::setImageUsingIdentifier(int number)
{
    m_imageName = WeatherIcons::nameFor(number);
    setTheImage(WeatherIcons::image(m_imageName));
}

void weatherCollectionIconCell::setTheImage(const QPixmap &image)
{
    m_image = image;
    // Scaled to fit with its aspect kept.
    if (image.isNull() || m_imageView->width() <= 0 || m_imageView->height() <= 0)
        m_imageView->setPixmap(image);
    else
        m_imageView->setPixmap(image.scaled(m_imageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    updateAccessibleName();
}

void weatherCollectionIconCell::updateAccessibleName()
{
    const QString description = WeatherIcons::description(m_imageName);
    setAccessibleName(description.isEmpty() ? m_dateLabel->text() : m_dateLabel->text() + QStringLiteral(", ") + description);
}

weatherCollectionViewCell::weatherCollectionViewCell(QWidget *parent)
    : weatherGridCell(parent)
    , m_titleLabel(cellLabel(contentView()))
{
    setObjectName(QStringLiteral("weatherCollectionViewCell"));
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    resize(100, 36);
}

void weatherCollectionViewCell::setTitle(const QString &text)
{
    m_titleLabel->setText(text);
    setAccessibleName(text);
}

void weatherCollectionViewCell::resizeEvent(QResizeEvent *event)
{
    weatherGridCell::resizeEvent(event);
    m_titleLabel->setGeometry(0, 5, width(), 20);
}

collectionHeaderView::collectionHeaderView(QWidget *parent)
    : CollectionReusableView(parent)
    , m_sectionHeader(new QLabel(QStringLiteral("Header"), this))
{
    setObjectName(QStringLiteral("collectionHeaderView"));
    m_sectionHeader->setObjectName(QStringLiteral("sectionHeader"));
    QFont font = m_sectionHeader->font();
    font.setPixelSize(14);
    m_sectionHeader->setFont(font);
    m_sectionHeader->setGeometry(10, 0, 300, 25);
    setAccessibleName(m_sectionHeader->text());
}

void collectionHeaderView::setTitle(const QString &text)
{
    m_sectionHeader->setText(text);
    setAccessibleName(text);
}
