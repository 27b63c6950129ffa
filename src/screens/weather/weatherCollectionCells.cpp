#include "screens/weather/weatherCollectionCells.h"

#include "screens/weather/WeatherIcons.h"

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

// Cells are drawn white over the grid's grey, whatever palette they inherit.
void paintWhite(QWidget *cell)
{
    QPainter painter(cell);
    painter.fillRect(cell->rect(), Qt::white);
}

} // namespace

weatherCollectionIconCell::weatherCollectionIconCell(QWidget *parent)
    : CollectionViewCell(parent)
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
    CollectionViewCell::resizeEvent(event);
    m_dateLabel->setGeometry(0, 0, width(), 20);
    m_imageView->setGeometry(0, 25, width(), std::max(0, height() - 40));
    setTheImage(m_image);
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
    : CollectionViewCell(parent)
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
    CollectionViewCell::resizeEvent(event);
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

void weatherCollectionIconCell::paintEvent(QPaintEvent *)
{
    paintWhite(this);
}

void weatherCollectionViewCell::paintEvent(QPaintEvent *)
{
    paintWhite(this);
}
