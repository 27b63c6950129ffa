#pragma once

#include "ui/TableViewCell.h"

#include <QDateTime>

class QLabel;
struct MessageRow;

// One message row of a folder's list or of the search results, 88 points
// high, with its parts found by tag: 6 the unread mark, 1 the correspondent,
// 3 the date, 4 the subject, 5 the start of the body. Phones and tablets place
// them differently.
class mailFolderCell : public TableViewCell
{
    Q_OBJECT

public:
    enum Tag { Correspondent = 1, Date = 3, Subject = 4, Body = 5, UnreadMark = 6 };
    static constexpr int kHeight = 88;
    static inline const QString reuseIdentifier = QStringLiteral("Cell");

    explicit mailFolderCell(bool tablet, QWidget *parent = nullptr);

    // Whether the rows of the folder with this index name the recipients of
    // their messages ("To: …"), as mail the user wrote: Drafts, the Outbox
    // and Sent Mail. Other folders' rows name the sender.
    static bool namesRecipients(int folderIndex);
    // Whether a row of that status in that folder carries the unread mark: mail
    // not yet read, and mail held back in the Outbox; never a draft, the
    // user's own, whatever status it was saved with.
    static bool showsUnread(int status, int folderIndex);

    // Fills the row with message, whose recipients it names when
    // withRecipients, else its sender. A subject or name longer than the
    // message view shows of a header field is cut as the view cuts it, and
    // every part is shown on one line, so that no field, however long, holds
    // up the list or fills a screen reader's row with megabytes.
    void fill(const MessageRow &message, bool withRecipients, bool unread);
    // Fills the row; the text of each part is given.
    void fill(const QString &correspondent, const QString &date, const QString &subject, const QString &body,
              bool unread);

    QLabel *label(Tag tag) const;
    // The whole text of a part; the label shows it cut to its size.
    QString text(Tag tag) const;
    bool showsUnreadMark() const;

    void prepareForReuse() override;
    QString title() const override;
    QString detail() const override;

protected:
    void layoutSubviews() override;

private:
    QLabel *makeLabel(Tag tag, int pixelSize, bool bold, const QString &color);

    bool m_tablet;
    QLabel *m_unreadMark;
    QLabel *m_correspondent;
    QLabel *m_date;
    QLabel *m_subject;
    QLabel *m_body;
};
