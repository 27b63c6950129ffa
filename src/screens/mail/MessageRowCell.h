#pragma once

#include "ui/TableViewCell.h"

#include <QDateTime>
#include <QString>

class QLabel;

// A message as lists show it, 88 points high: the unread dot (tag 6), the
// sender (tag 1), the date (tag 3), the subject (tag 4) and the start of the
// body (tag 5).
class MessageRowCell : public TableViewCell
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 88;
    enum Tag { SenderTag = 1, DateTag = 3, SubjectTag = 4, BodyTag = 5, DotTag = 6 };

    explicit MessageRowCell(const QString &reuseIdentifier);

    void setMessage(bool unread, const QString &sender, const QString &date, const QString &subject, const QString &body);
    bool showsUnreadDot() const;

    QString title() const override;
    QString detail() const override;

private:
    QLabel *m_dot;
    QLabel *m_sender;
    QLabel *m_date;
    QLabel *m_subject;
    QLabel *m_body;
};
