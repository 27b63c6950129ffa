#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One summary of a message the relay holds back as too big, as the relay puts
// it into an "X-BigMail" header: six fields separated by ";" (a ";" inside a
// field splits it): id; recipient; sender "Name <address>"; size in bytes;
// date "dd MMM yyyy HH:mm:ss Z"; subject.
struct BigMailSummary
{
    QString messageId;
    QString recipient;
    QString senderName;
    QString senderAddress;
    qint64 size = 0;
    QDateTime date; // invalid when it does not parse
    QString subject;

    // None when the value has fewer than six fields.
    static std::optional<BigMailSummary> parse(const QString &value);
};
