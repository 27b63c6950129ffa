#include "OpenedMailUrl.h"

#include "mail/emailAddress.h"

#include <QDebug>
#include <QStringDecoder>

namespace {

std::optional<QString> decodePercentEscapes(const QString &specifier)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(specifier.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

bool hasControlCharacter(const QString &text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

} // namespace

std::optional<OpenedMailUrl> OpenedMailUrl::parse(const QString &resourceSpecifier)
{
    // The specifier can hold a whole message body: it stays out of the log.
    qDebug().noquote() << "send email, resource specifier is" << resourceSpecifier.size() << "characters";
    const std::optional<QString> text = decodePercentEscapes(resourceSpecifier);
    if (!text) {
        qWarning("no email address");
        return std::nullopt;
    }
    static const QString subjectMarker = QStringLiteral("?subject=");
    static const QString bodyMarker = QStringLiteral("&body=");
    const qsizetype subjectAt = text->indexOf(subjectMarker);
    if (subjectAt < 0) {
        qWarning("no question mark separator found in the opened address");
        return std::nullopt;
    }
    OpenedMailUrl url;
    url.address = text->left(subjectAt);
    if (url.address.isEmpty()) {
        qWarning("no email address");
        return std::nullopt;
    }
    const qsizetype subjectStart = subjectAt + subjectMarker.size();
    const qsizetype bodyAt = text->indexOf(bodyMarker, subjectAt, Qt::CaseInsensitive);
    if (bodyAt < 0) {
        url.subject = text->mid(subjectStart);
    } else {
        url.subject = text->mid(subjectStart, bodyAt - subjectStart);
        url.body = text->mid(bodyAt + bodyMarker.size());
    }
    if (hasControlCharacter(url.address) || hasControlCharacter(url.subject)
        || !emailAddress::containsValidEmailAddress(url.address)) {
        qWarning("no email address");
        return std::nullopt;
    }
    return url;
}

QString OpenedMailUrl::resourceSpecifier(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    return colon < 0 ? QString() : url.mid(colon + 1);
}
