/*
 * Paints and lays out the forecast grid's cells and the title band. weatherGridCell fills itself
 * white, draws a dark rule at its left edge when it begins a day, and repaints on focus changes so
 * the focus mark follows the keyboard. The icon cell fits its day and time into the width between
 * rules and places the icon below that label. The value cell and the band each hold one label.
 * Every text or image setter also updates the accessible name, so a screen reader hears what is
 * shown.
 */
#include "screens/weather/weatherCollectionCells.h"

#include "screens/weather/WeatherIcons.h"
#include "ui/FocusMark.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

// The label style both cell kinds share: 14-pixel centred text, black by palette whatever palette
// the parent passes down.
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
constexpr int dateLabelHeight = 20;
constexpr int smallestDateTextSize = 10;

} // namespace

void weatherGridCell::setBeginsDay(bool beginsDay)
{
    // Skips the repaint when nothing changes, since a reused cell has this set again on each fill.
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
    // Repaints so that paintIfFocused draws the mark on focus in and drops it on focus out.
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
    layOutDateAndImage();
}

void weatherCollectionIconCell::setDateText(const QString &day, const QString &time)
{
    m_day = day;
    m_time = time;
    layOutDateAndImage();
    updateAccessibleName();
}

QString weatherCollectionIconCell::dateText() const
{
    // With a day, the day and time are joined by one space; without one, only the time remains.
    return m_day.isEmpty() ? m_time : m_day + u' ' + m_time;
}

void weatherCollectionIconCell::layOutDateAndImage()
{
    // Centred, the text keeps clear of a rule on either side. A centred line
    // wider than its room loses both ends, and with them the day: where one
    // line does not fit even in the smallest type, the day goes above the
    // time, and a line that still does not fit keeps its start.
    const int room = width() - 2 * (dayRuleWidth + 1);
    const auto largestFitting = [room](QFont font, const QStringList &lines) {
        for (int size = dateTextSize; size >= smallestDateTextSize; --size) {
            font.setPixelSize(size);
            const QFontMetrics metrics(font);
            if (std::all_of(lines.begin(), lines.end(),
                            [&](const QString &line) { return metrics.horizontalAdvance(line) <= room; }))
                return size;
        }
        // 0 means that no size from 14 down to 10 fits every line.
        return 0;
    };
    QFont font = m_dateLabel->font();
    QStringList lines{dateText()};
    int size = largestFitting(font, lines);
    if (size == 0 && !m_day.isEmpty()) {
        lines = QStringList{m_day, m_time};
        size = largestFitting(font, lines);
    }
    // When neither layout fits, the text stays at 10 pixels and is elided at the right below.
    font.setPixelSize(size > 0 ? size : smallestDateTextSize);
    const QFontMetrics metrics(font);
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, room);
    m_dateLabel->setFont(font);
    m_dateLabel->setText(lines.join(u'\n'));

    // One line still gets at least 20 pixels. Two lines at a line spacing of 17 give max(20, 2 *
    // 17 + 2) = 36.
    const int labelHeight = std::max(dateLabelHeight, int(lines.size()) * metrics.lineSpacing() + 2);
    m_dateLabel->setGeometry(0, 0, width(), labelHeight);
    const int imageTop = labelHeight + 5;
    // The image gets height - 40, clamped so it never reaches below the cell. In a 72-high cell
    // with a 20-high label, the top is 25 and the height is clamp(32, 0, 47) = 32.
    const QRect imageFrame(0, imageTop, width(), std::clamp(height() - 40, 0, std::max(0, height() - imageTop)));
    // The held pixmap is rescaled only when the frame moves, because setTheImage scales to the
    // view's current size.
    if (m_imageView->geometry() != imageFrame) {
        m_imageView->setGeometry(imageFrame);
        setTheImage(m_image);
    }
}

void weatherCollectionIconCell::setImageUsingIdentifier(int number)
{
    m_imageName = WeatherIcons::nameFor(number);
    setTheImage(WeatherIcons::image(m_imageName));
}

void weatherCollectionIconCell::setTheImage(const QPixmap &image)
{
    // The unscaled pixmap is kept, so each later resize scales from the source rather than from a
    // shrunken copy.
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
    // When the icon has no description, the name falls back to the date text alone.
    const QString description = WeatherIcons::description(m_imageName);
    setAccessibleName(description.isEmpty() ? dateText() : dateText() + QStringLiteral(", ") + description);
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
    // The placeholder text serves as the accessible name until setTitle replaces it.
    setAccessibleName(m_sectionHeader->text());
}

void collectionHeaderView::setTitle(const QString &text)
{
    m_sectionHeader->setText(text);
    setAccessibleName(text);
}
