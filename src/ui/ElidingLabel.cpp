#include "ui/ElidingLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
}

bool ElidingLabel::elides() const
{
    if (!pixmap().isNull() || textFormat() == Qt::RichText)
        return false;
    if (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()))
        return false;
    return wordWrap() || !text().contains(u'\n');
}

QRect ElidingLabel::textRect() const
{
    const int inset = margin() + std::max(indent(), 0);
    return contentsRect().adjusted(inset, margin(), -inset, -margin());
}

QSize ElidingLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (!elides())
        return size;
    const QMargins frame = contentsMargins();
    const int chrome = frame.left() + frame.right() + 2 * (margin() + std::max(indent(), 0));
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) + chrome));
    if (wordWrap())
        size.setHeight(fontMetrics().height() + frame.top() + frame.bottom() + 2 * margin());
    return size;
}

QStringList ElidingLabel::shownLines() const
{
    const QString whole = text();
    if (!elides())
        return {whole};
    const QRect room = textRect();
    const QFontMetrics metrics = fontMetrics();
    if (!wordWrap())
        return {metrics.elidedText(whole, Qt::ElideRight, room.width())};

    QString laidOut = whole;
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const int lineHeight = metrics.lineSpacing();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        const bool fitsBelow = (lines.size() + 2) * lineHeight <= room.height() + metrics.leading();
        const bool rest = line.textStart() + line.textLength() < whole.size();
        if (rest && !fitsBelow) {
            // The last line that fits takes what is left, cut with "…".
            const QString left = whole.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(left, Qt::ElideRight, room.width()));
            break;
        }
        lines.append(whole.mid(line.textStart(), line.textLength()).trimmed());
        if (!fitsBelow)
            break;
    }
    layout.endLayout();
    return lines;
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    if (!elides()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = textRect();
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    if (!wordWrap()) {
        style()->drawItemText(&painter, room, align, palette(), isEnabled(), shownLines().constFirst(), foregroundRole());
        return;
    }
    const int lineHeight = fontMetrics().lineSpacing();
    int y = room.top();
    for (const QString &line : shownLines()) {
        const QRect lineRect(room.left(), y, room.width(), lineHeight);
        style()->drawItemText(&painter, lineRect, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, palette(),
                              isEnabled(), line, foregroundRole());
        y += lineHeight;
    }
}
