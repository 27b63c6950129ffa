/*
 * Builds a message list row from five tagged labels in a grid. The dot sits in the left column,
 * sender and date on the first line, subject on the second, and a wrapped body preview in the
 * stretching third. setMessage() fills the labels. showsUnreadDot(), title() and detail() read
 * back from those labels, so they reflect whatever setMessage() last set.
 */
#include "MessageRowCell.h"

#include "ui/ElidingLabel.h"
#include "ui/ViewTag.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// The unread mark: a small blue dot.
QPixmap blueDot()
{
    // Drawn on a transparent 12-pixel canvas, so only the 10-pixel circle at (1, 1) shows.
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2a, 0x7a, 0xe2));
    painter.drawEllipse(1, 1, 10, 10);
    return dot;
}

// Long senders and subjects end in "…"; the preview shows the whole lines
// that fit the row, never a line cut through.
QLabel *label(QWidget *parent, int tag, const QString &name)
{
    auto *label = new ElidingLabel(parent);
    label->setObjectName(name);
    ViewTag::set(label, tag);
    return label;
}

} // namespace

MessageRowCell::MessageRowCell(const QString &reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier)
{
    QWidget *content = contentView();
    m_dot = label(content, DotTag, QStringLiteral("unreadDot"));
    // The fixed width keeps the dot column the same size whether or not a dot is shown, so senders
    // line up across rows.
    m_dot->setFixedWidth(14);
    m_sender = label(content, SenderTag, QStringLiteral("sender"));
    QFont bold = m_sender->font();
    bold.setBold(true);
    m_sender->setFont(bold);
    m_date = label(content, DateTag, QStringLiteral("date"));
    m_date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_date->setStyleSheet(QStringLiteral("color: #2a5db0;"));
    m_subject = label(content, SubjectTag, QStringLiteral("subject"));
    m_body = label(content, BodyTag, QStringLiteral("body"));
    m_body->setWordWrap(true);
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_body->setStyleSheet(QStringLiteral("color: #707070;"));

    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(4, 4, 8, 4);
    grid->setVerticalSpacing(1);
    grid->addWidget(m_dot, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(m_sender, 0, 1);
    grid->addWidget(m_date, 0, 2);
    grid->addWidget(m_subject, 1, 1, 1, 2);
    grid->addWidget(m_body, 2, 1, 1, 2);
    // Column 1 takes all the spare width and row 2 all the spare height, so the date sits against
    // the right edge and the body fills the rest of the row.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
}

void MessageRowCell::setMessage(bool unread, const QString &sender, const QString &date, const QString &subject,
                          const QString &body)
{
    // Drawn once, on first use, and shared by every cell.
    static const QPixmap dot = blueDot();
    // An empty pixmap hides the dot; showsUnreadDot() checks exactly this.
    m_dot->setPixmap(unread ? dot : QPixmap());
    m_dot->setAccessibleName(unread ? QStringLiteral("Unread") : QString());
    m_sender->setText(sender);
    m_date->setText(date);
    m_subject->setText(subject);
    // Two lines' worth: the list never needs more of a long body.
    m_body->setText(body.left(200).simplified());
}

bool MessageRowCell::showsUnreadDot() const
{
    return !m_dot->pixmap().isNull();
}

QString MessageRowCell::title() const
{
    // Rows of one sender differ by their subjects.
    return QStringLiteral("%1, %2").arg(m_sender->text(), m_subject->text());
}

QString MessageRowCell::detail() const
{
    // For an unread row the detail is "unread, " followed by the date text; for a read row it is
    // the date text alone.
    return (showsUnreadDot() ? QStringLiteral("unread, ") : QString()) + m_date->text();
}
