#include "screens/mail/mailFolderCell.h"

#include "common/MessageStatus.h"
#include "mail/MailDates.h"
#include "mail/MessageViewPages.h"
#include "screens/mail/FolderIcon.h"
#include "store/FolderRows.h"
#include "store/Mailbox.h"
#include "ui/ElidingLabel.h"
#include "ui/ViewTag.h"

#include <QLabel>

namespace {
constexpr int kMarkWidth = 24;
constexpr int kRight = 10;

// A row's parts are one line each (the body's two lines wrap by width): line
// breaks would take the row's other lines for nothing, or draw over them.
QString lineBreaksAsSpaces(QString text)
{
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

// A subject or name as a row shows it: cut where the message view cuts it.
QString rowField(const QString &text)
{
    return MessageViewPages::shownField(text, FolderRows::kFieldShown);
}

// The To recipients as the message view names them: a name that holds an
// address shows the address the mail goes to instead. Text a draft kept
// beside its tokens has no address and shows as typed.
QString recipientsShown(const QList<MessageRow::Recipient> &recipients)
{
    QStringList shown;
    for (const MessageRow::Recipient &person : recipients)
        shown << MessageViewPages::displayName(person.name, person.emailAddress,
                                               person.emailAddress.isEmpty() ? person.name : person.emailAddress);
    return shown.join(QStringLiteral(", "));
}

} // namespace

bool mailFolderCell::namesRecipients(int folderIndex)
{
    return folderIndex == Mailbox::Drafts || folderIndex == Mailbox::Outbox || folderIndex == Mailbox::SentMail;
}

bool mailFolderCell::showsUnread(int status, int folderIndex)
{
    return folderIndex != Mailbox::Drafts && (status < MessageStatus::Read || status == MessageStatus::Held);
}

mailFolderCell::mailFolderCell(bool tablet, QWidget *parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent)
    , m_tablet(tablet)
{
    m_unreadMark = new QLabel(contentView());
    ViewTag::set(m_unreadMark, UnreadMark);
    const int large = tablet ? 18 : 16;
    const int small = tablet ? 15 : 13;
    m_correspondent = makeLabel(Correspondent, large, true, QStringLiteral("#000000"));
    m_date = makeLabel(Date, small, false, QStringLiteral("#1f6fe5"));
    m_date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_subject = makeLabel(Subject, small + 1, false, QStringLiteral("#000000"));
    m_body = makeLabel(Body, small, false, QStringLiteral("#7f7f7f"));
    // As many whole lines of the body as the row has room for, the last cut
    // with "…": never a line shown in part.
    m_body->setWordWrap(true);
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QLabel *mailFolderCell::makeLabel(Tag tag, int pixelSize, bool bold, const QString &color)
{
    // Every part ends in "…" where its text is longer than the row.
    auto *label = new ElidingLabel(contentView());
    ViewTag::set(label, tag);
    // A font and a palette of its own, not a style sheet, whose polish cost
    // each new row's labels a good part of a folder's opening. A label in a
    // list is drawn in Text (the list's background role is Base), elsewhere
    // in WindowText: both take the colour.
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(color));
    palette.setColor(QPalette::Text, QColor(color));
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString mailFolderCell::text(Tag tag) const
{
    const QLabel *part = label(tag);
    return part ? part->text() : QString();
}

void mailFolderCell::fill(const MessageRow &message, bool withRecipients, bool unread)
{
    // The import's placeholder names nobody: the address says who wrote. Each
    // is cut before it is trimmed, so a cut that falls on a space still says so.
    const QString correspondent =
        withRecipients ? rowField(QStringLiteral("To: ") + recipientsShown(message.recipients))
                       : MessageViewPages::senderShown(rowField(message.sender), rowField(message.senderAddress));
    fill(correspondent, MailDates::listDate(message.dateSent),
         message.subject.isEmpty() ? QStringLiteral("No subject") : rowField(message.subject), message.bodyStart,
         unread);
}

void mailFolderCell::fill(const QString &correspondent, const QString &date, const QString &subject,
                          const QString &body, bool unread)
{
    m_unreadMark->setPixmap(unread ? FolderIcon::blueDot() : QPixmap());
    m_correspondent->setText(lineBreaksAsSpaces(correspondent));
    m_subject->setText(lineBreaksAsSpaces(subject));
    m_date->setText(date);
    m_body->setText(lineBreaksAsSpaces(body));
    layoutSubviews();
}

QLabel *mailFolderCell::label(Tag tag) const
{
    return qobject_cast<QLabel *>(ViewTag::find(contentView(), tag));
}

bool mailFolderCell::showsUnreadMark() const
{
    return !m_unreadMark->pixmap().isNull();
}

void mailFolderCell::prepareForReuse()
{
    fill({}, {}, {}, {}, false);
}

QString mailFolderCell::title() const
{
    // Rows of one correspondent differ by their subjects.
    return m_correspondent->text() + QStringLiteral(", ") + m_subject->text();
}

QString mailFolderCell::detail() const
{
    const QString read = showsUnreadMark() ? QStringLiteral("unread, ") : QString();
    return read + m_date->text();
}

void mailFolderCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const int width = contentView()->width();
    const int left = kMarkWidth + (m_tablet ? 6 : 0);
    const int dateWidth = m_tablet ? 160 : 96;
    m_unreadMark->setGeometry(left - 18, 10, 12, 12);
    const int top = m_tablet ? 6 : 4;
    m_correspondent->setGeometry(left, top, qMax(0, width - left - dateWidth - kRight - 4), 22);
    m_date->setGeometry(qMax(left, width - dateWidth - kRight), top, dateWidth, 22);
    m_subject->setGeometry(left, top + 22, qMax(0, width - left - kRight), 20);
    m_body->setGeometry(left, top + 42, qMax(0, width - left - kRight), kHeight - top - 44);
}
