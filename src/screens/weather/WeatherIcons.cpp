/*
 * Draws the weather icons in code and looks them up by name. A name such as weather_07 is checked
 * and turned into an index into a fixed table, whose entries pair a screen-reader description with
 * a drawing function. The helpers above build those drawings on a 64 by 64 canvas from a sun,
 * clouds, drops, flakes, a bolt, lines and wind strokes. image paints each icon once and keeps it
 * in a static cache keyed by index; description reads the table's text; both reject the same
 * names.
 */
#include "screens/weather/WeatherIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <array>
#include <cstdio>

namespace {

constexpr int side = 64;
const QColor sunColour(0xf5, 0xb0, 0x1a);
const QColor cloudColour(0xa9, 0xb2, 0xbc);
const QColor darkCloudColour(0x6e, 0x77, 0x82);
const QColor waterColour(0x2f, 0x7f, 0xd8);
const QColor iceColour(0x6f, 0xb9, 0xe8);

// Eight rays, 45 degrees apart, run from 3 to 8 pixels beyond the disc's edge. The disc is filled
// afterwards with no pen, so it has no outline.
void sun(QPainter &p, QPointF centre, qreal radius)
{
    p.setPen(QPen(sunColour, 3, Qt::SolidLine, Qt::RoundCap));
    for (int ray = 0; ray < 8; ++ray) {
        const qreal angle = ray * M_PI / 4;
        const QPointF direction(qCos(angle), qSin(angle));
        p.drawLine(centre + direction * (radius + 3), centre + direction * (radius + 8));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(sunColour);
    p.drawEllipse(centre, radius, radius);
}

void cloud(QPainter &p, QRectF box, const QColor &colour)
{
    QPainterPath path;
    const qreal w = box.width(), h = box.height();
    // The base is the lower 55 percent of the box, with corners rounded by 27 percent of its
    // height; the two ellipses above it form the puffs.
    path.addRoundedRect(QRectF(box.left(), box.top() + h * 0.45, w, h * 0.55), h * 0.27, h * 0.27);
    path.addEllipse(QRectF(box.left() + w * 0.15, box.top() + h * 0.2, w * 0.4, h * 0.6));
    path.addEllipse(QRectF(box.left() + w * 0.4, box.top(), w * 0.45, h * 0.75));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // QPainterPath fills with the odd-even rule by default, so the overlaps of the three shapes
    // would come out as holes; simplified() merges them into one outline.
    p.drawPath(path.simplified());
}

void drops(QPainter &p, int count, qreal length, const QColor &colour, qreal width = 3)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    // The drops share the 36 pixels from x 18 to 54. With 3 drops the spacing is 12, so they start
    // at x 24, 36 and 48; each one slants 4 pixels left as it falls from y 44.
    const qreal spacing = 36.0 / count;
    for (int i = 0; i < count; ++i) {
        const qreal x = 18 + spacing * i + spacing / 2;
        p.drawLine(QPointF(x, 44), QPointF(x - 4, 44 + length));
    }
}

void flakes(QPainter &p, int count)
{
    p.setPen(QPen(iceColour, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal spacing = 36.0 / count;
    for (int i = 0; i < count; ++i) {
        // Flakes use the same spacing as drops; odd-numbered flakes sit at y 57 and even-numbered
        // ones at y 52.
        const QPointF c(18 + spacing * i + spacing / 2, 52 + (i % 2) * 5);
        // Three strokes 60 degrees apart, each 10 pixels long through the centre, make a
        // six-pointed flake.
        for (int arm = 0; arm < 3; ++arm) {
            const qreal angle = arm * M_PI / 3;
            const QPointF d(qCos(angle) * 5, qSin(angle) * 5);
            p.drawLine(c - d, c + d);
        }
    }
}

void bolt(QPainter &p)
{
    const QPolygonF shape{{34, 40}, {25, 53}, {31, 53}, {27, 63}, {40, 48}, {33, 48}, {38, 40}};
    p.setPen(Qt::NoPen);
    p.setBrush(sunColour);
    p.drawPolygon(shape);
}

void lines(QPainter &p, const QColor &colour, std::initializer_list<qreal> ys)
{
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    for (qreal y : ys)
        p.drawLine(QPointF(10, y), QPointF(54, y));
}

void wind(QPainter &p)
{
    p.setPen(QPen(darkCloudColour, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (auto [y, length] : std::array<std::pair<qreal, qreal>, 3>{{{22, 40}, {33, 46}, {44, 32}}}) {
        QPainterPath path(QPointF(8, y));
        path.lineTo(8 + length, y);
        // The arc starts at the line's end, because 270 degrees is the bottom of its 10 pixel
        // circle. It then sweeps half a turn counter-clockwise, so each stroke curls up and ends
        // 10 pixels above itself.
        path.arcTo(QRectF(8 + length - 5, y - 10, 10, 10), 270, 180);
        p.drawPath(path);
    }
}

struct Icon
{
    const char *description;
    void (*draw)(QPainter &);
};

// A drawing's place in this table is its number: entry 7 is drawn for weather_07. The entries must
// therefore keep the order listed in the header, and the array's size caps the numbers that
// numberOf accepts.
const std::array<Icon, 15> icons{{
    {"no icon given",
     [](QPainter &p) {
         p.setPen(QPen(cloudColour, 2, Qt::DashLine));
         p.drawEllipse(QPointF(32, 32), 18, 18);
     }},
    {"clear", [](QPainter &p) { sun(p, {32, 32}, 13); }},
    {"mostly clear",
     [](QPainter &p) {
         sun(p, {27, 26}, 12);
         cloud(p, QRectF(30, 38, 28, 18), cloudColour);
     }},
    {"partly cloudy",
     [](QPainter &p) {
         sun(p, {24, 22}, 11);
         cloud(p, QRectF(16, 28, 42, 28), cloudColour);
     }},
    {"mostly cloudy",
     [](QPainter &p) {
         sun(p, {18, 18}, 8);
         cloud(p, QRectF(8, 20, 50, 34), cloudColour);
     }},
    {"overcast",
     [](QPainter &p) {
         cloud(p, QRectF(4, 12, 40, 26), cloudColour);
         cloud(p, QRectF(16, 22, 44, 30), darkCloudColour);
     }},
    {"fog", [](QPainter &p) { lines(p, cloudColour, {20, 30, 40, 50}); }},
    {"drizzle",
     [](QPainter &p) {
         cloud(p, QRectF(8, 10, 48, 32), cloudColour);
         drops(p, 3, 5, waterColour, 2);
     }},
    {"rain",
     [](QPainter &p) {
         cloud(p, QRectF(8, 10, 48, 32), cloudColour);
         drops(p, 3, 12, waterColour);
     }},
    {"heavy rain",
     [](QPainter &p) {
         cloud(p, QRectF(8, 10, 48, 32), darkCloudColour);
         drops(p, 5, 15, waterColour);
     }},
    {"thunderstorm",
     [](QPainter &p) {
         cloud(p, QRectF(8, 8, 48, 32), darkCloudColour);
         bolt(p);
     }},
    {"snow",
     [](QPainter &p) {
         cloud(p, QRectF(8, 10, 48, 32), cloudColour);
         flakes(p, 3);
     }},
    {"sleet",
     [](QPainter &p) {
         cloud(p, QRectF(8, 10, 48, 32), cloudColour);
         drops(p, 2, 10, waterColour);
         p.setPen(QPen(iceColour, 2));
         p.drawEllipse(QPointF(30, 56), 3, 3);
     }},
    {"freezing rain",
     [](QPainter &p) {
         cloud(p, QRectF(8, 10, 48, 32), cloudColour);
         drops(p, 3, 10, iceColour);
         lines(p, iceColour, {60});
     }},
    {"windy", [](QPainter &p) { wind(p); }},
}};

int numberOf(const QString &name)
{
    static const QString prefix = QStringLiteral("weather_");
    // The length check rejects a bare prefix, or a single digit such as weather_3, before any
    // parsing.
    if (!name.startsWith(prefix) || name.size() < prefix.size() + 2)
        return -1;
    bool ok = false;
    const int number = name.mid(prefix.size()).toInt(&ok);
    // The round trip through nameFor accepts only the exact spelling. weather_003 and weather_+3
    // both parse to 3 but differ from weather_03, so they are refused, as is any number outside
    // the table.
    if (!ok || number < 0 || number >= int(icons.size()) || WeatherIcons::nameFor(number) != name)
        return -1;
    return number;
}

} // namespace

namespace WeatherIcons {

QString nameFor(int number)
{
    char buffer[32];
    // %.2i pads to at least two digits: 3 gives weather_03 and 14 stays weather_14. The buffer
    // holds the prefix and any int.
    std::snprintf(buffer, sizeof buffer, "weather_%.2i", number);
    return QString::fromLatin1(buffer);
}

QPixmap image(const QString &name)
{
    // Each icon is drawn on first request only; later calls return the cached pixmap.
    static QHash<int, QPixmap> drawn;
    const int number = numberOf(name);
    if (number < 0)
        return {};
    auto it = drawn.find(number);
    if (it == drawn.end()) {
        // The pixmap starts transparent, so only the drawn shapes are opaque.
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        icons[size_t(number)].draw(painter);
        // Painting is finished before the pixmap is copied into the cache.
        painter.end();
        it = drawn.insert(number, pixmap);
    }
    return *it;
}

QString description(const QString &name)
{
    const int number = numberOf(name);
    return number < 0 ? QString() : QString::fromLatin1(icons[size_t(number)].description);
}

} // namespace WeatherIcons
