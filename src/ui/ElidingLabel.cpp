/*
 * Draws plain text cut to the room it has, leaving rich text, pixmaps and unwrapped text with line
 * breaks to QLabel's own drawing. elides() decides which case applies, and textRect() gives the
 * room inside the frame, margin and indent. shownLines() cuts the text to that room, with
 * elidedText on one line or wrappedLines when wrapping. minimumSizeHint shrinks to an ellipsis,
 * heightForWidth counts wrapped lines at unlimited height, and paintEvent draws shownLines one
 * lineSpacing apart.
 */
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
    // Without word wrap, only text with no line break is elided on one line; text with line breaks
    // is drawn by QLabel.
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
    // Example: an ellipsis 10 wide, no frame, margin 2 and indent 0 give a minimum width of 10 + 4
    // = 14, or QLabel's own if smaller.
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
    if (!wordWrap())
        return {fontMetrics().elidedText(whole, Qt::ElideRight, room.width())};
    return wrappedLines(room.width(), room.height());
}

int ElidingLabel::heightForWidth(int width) const
{
    if (!elides() || !wordWrap())
        return QLabel::heightForWidth(width);
    const QMargins frame = contentsMargins();
    const int chrome = 2 * margin() + frame.top() + frame.bottom();
    const int textWidth = width - frame.left() - frame.right() - 2 * (margin() + std::max(indent(), 0));
    // Measured at unlimited height so no line is cut; empty text still counts as one line.
    const qsizetype lines = std::max<qsizetype>(1, wrappedLines(textWidth, QWIDGETSIZE_MAX).size());
    return int(lines) * fontMetrics().lineSpacing() + chrome;
}

QStringList ElidingLabel::wrappedLines(int width, int height) const
{
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    QString laidOut = whole;
    // Hard line breaks become Unicode line separators, the form QTextLayout breaks lines at.
    // Replacing one character with one keeps every index equal to its index in whole.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const qint64 lineHeight = metrics.lineSpacing();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 0));
        const bool fitsBelow = (lines.size() + 2) * lineHeight <= qint64(height) + metrics.leading();
        const bool rest = line.textStart() + line.textLength() < whole.size();
        if (rest && !fitsBelow) {
            // The last line that fits takes what is left, cut with "…".
            const QString left = whole.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(left, Qt::ElideRight, width));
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
        // Each line is centred vertically in its own lineSpacing-high strip; the label's vertical
        // alignment is not used here.
        style()->drawItemText(&painter, lineRect, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, palette(),
                              isEnabled(), line, foregroundRole());
        y += lineHeight;
    }
}
