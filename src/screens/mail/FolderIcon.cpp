/*
 * Draws the mail screens' folder icons and the unread dot with QPainter instead of loading image
 * files, and caches each in QPixmapCache under a "FolderIcon/" key. forIndex() maps a folder index
 * to a drawing: Inbox, Drafts, Outbox, Trash, or a plain folder for any other index. It takes the
 * cache key from nameForIndex(), so every other folder shares the one cached "Folder.png" picture.
 * Icons are 29 by 29 pixels on a transparent canvas.
 */
#include "screens/mail/FolderIcon.h"

#include "store/Mailbox.h"

#include <QPainter>
#include <QPixmapCache>
#include <QPolygonF>

#include <functional>

namespace {

constexpr int kSize = 29;
const QColor kInk(0x3b, 0x6e, 0xc4);

QPixmap canvas(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, and the icons draw only outlines, so the background
    // must be cleared first.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Each picture is drawn once and then taken from the cache: every row of a
// list shows one, and a list that scrolls fills rows by the hundred.
QPixmap cachedPicture(const QString &key, const std::function<QPixmap()> &draw)
{
    QPixmap pixmap;
    // If the cache has dropped the entry, the picture is simply drawn again and reinserted, which
    // gives the same picture.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = draw();
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

// An open tray; the arrow points into it (in) or out of it.
void drawTray(QPainter &painter, bool arrowIn)
{
    painter.drawPolygon(QPolygonF({{4, 16}, {10, 16}, {12, 19}, {17, 19}, {19, 16}, {25, 16}, {25, 25}, {4, 25}}));
    // For an inbox the shaft runs from y 3 down to the tip at 14, and the head's ends sit at y 10
    // above it, so the arrow points down into the tray. For an outbox the tip is at 3 and the ends
    // are at 7, so it points up and out.
    const qreal tip = arrowIn ? 14 : 3;
    const qreal tail = arrowIn ? 3 : 14;
    painter.drawLine(QPointF(14.5, tail), QPointF(14.5, tip));
    const qreal back = arrowIn ? tip - 4 : tip + 4;
    painter.drawLine(QPointF(14.5, tip), QPointF(10.5, back));
    painter.drawLine(QPointF(14.5, tip), QPointF(18.5, back));
}

void drawDraft(QPainter &painter)
{
    painter.drawRect(QRectF(6, 4, 15, 21));
    painter.drawLine(QPointF(9, 10), QPointF(18, 10));
    painter.drawLine(QPointF(9, 14), QPointF(18, 14));
    painter.drawLine(QPointF(13, 24), QPointF(25, 8));
}

void drawTrash(QPainter &painter)
{
    painter.drawLine(QPointF(5, 8), QPointF(24, 8));
    painter.drawRect(QRectF(11, 4, 7, 4));
    painter.drawPolyline(QPolygonF({{7, 8}, {9, 25}, {20, 25}, {22, 8}}));
    painter.drawLine(QPointF(12, 12), QPointF(12.5, 21));
    painter.drawLine(QPointF(17, 12), QPointF(16.5, 21));
}

void drawFolder(QPainter &painter)
{
    painter.drawPolygon(QPolygonF({{3, 8}, {11, 8}, {13, 11}, {26, 11}, {26, 24}, {3, 24}}));
}

QPixmap drawnIcon(int index)
{
    QPixmap pixmap = canvas(kSize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A round-capped 1.6-pixel pen with antialiasing gives soft outlines at this small size.
    painter.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (index) {
    case Mailbox::Inbox: drawTray(painter, true); break;
    case Mailbox::Drafts: drawDraft(painter); break;
    case Mailbox::Outbox: drawTray(painter, false); break;
    case Mailbox::Trash: drawTrash(painter); break;
    default: drawFolder(painter); break;
    }
    return pixmap;
}

QPixmap drawnBlueDot()
{
    QPixmap pixmap = canvas(12);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QRadialGradient shade(QPointF(4.5, 4.5), 7);
    shade.setColorAt(0, QColor(0x8c, 0xc1, 0xff));
    shade.setColorAt(1, QColor(0x1f, 0x6f, 0xe5));
    painter.setBrush(shade);
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return pixmap;
}

} // namespace

namespace FolderIcon {

QString nameForIndex(int index)
{
    switch (index) {
    case Mailbox::Inbox: return QStringLiteral("Inbox.png");
    case Mailbox::Drafts: return QStringLiteral("Draft.png");
    case Mailbox::Outbox: return QStringLiteral("Outbox.png");
    case Mailbox::Trash: return QStringLiteral("Trash.png");
    default: return QStringLiteral("Folder.png");
    }
}

QPixmap forIndex(int index)
{
    // Indexes that share a name share a cache entry; this is consistent because drawnIcon sends
    // all of them to the same default drawing.
    return cachedPicture(QStringLiteral("FolderIcon/") + nameForIndex(index), [index] { return drawnIcon(index); });
}

QPixmap blueDot()
{
    return cachedPicture(QStringLiteral("FolderIcon/blueDot.png"), drawnBlueDot);
}

} // namespace FolderIcon
