/*
 * Turns the resource specifier of an opened mail link into recipients, subject and body, and gives
 * a short printable address for alerts. parse() percent-decodes the whole specifier as strict
 * UTF-8 first and only then splits it at the subject and body markers, so an encoded
 * "%3Fsubject%3D" separates like a literal one. It then checks the subject and the address part.
 * shownAddress() decodes leniently and never refuses.
 */
#include "OpenedMailUrl.h"

#include <QDebug>
#include <QStringDecoder>

namespace {

// Strict decoding: bytes that are not valid UTF-8 set the decoder's error. That case and an empty
// result both give none, which parse() turns into a refusal.
std::optional<QString> decodePercentEscapes(const QString &specifier)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(specifier.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

// Other_Control covers the C0 and C1 controls, so carriage return, line feed and tab all count.
// U+2028 and U+2029 are added because their category is a separator, not a control.
bool hasControlCharacter(const QString &text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

} // namespace

std::optional<OpenedMailUrl> OpenedMailUrl::parse(const QString &resourceSpecifier, QString *refusal)
{
    // Every refusal goes through this lambda. The refusal text is therefore written only on
    // failure and left untouched when parsing succeeds.
    const auto refuse = [refusal](const QString &why) -> std::optional<OpenedMailUrl> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    // The specifier can hold a whole message body: it stays out of the log.
    qDebug().noquote() << "send email, resource specifier is" << resourceSpecifier.size() << "characters";
    const std::optional<QString> text = decodePercentEscapes(resourceSpecifier);
    if (!text) {
        qWarning("no email address");
        return refuse(QStringLiteral("the link holds no address, or text that cannot be read"));
    }
    static const QString subjectMarker = QStringLiteral("?subject=");
    static const QString bodyMarker = QStringLiteral("&body=");
    // The subject marker must match exactly. The body marker is matched in any case and only from
    // the subject marker on.
    const qsizetype subjectAt = text->indexOf(subjectMarker);
    if (subjectAt < 0) {
        qWarning("no question mark separator found in the opened address");
        return refuse(QStringLiteral("the link has no subject; a mail link must read "
                                     "\"address?subject=…\""));
    }
    OpenedMailUrl url;
    const QString addresses = text->left(subjectAt);
    if (addresses.isEmpty()) {
        qWarning("no email address");
        return refuse(QStringLiteral("the link names no address"));
    }
    const qsizetype subjectStart = subjectAt + subjectMarker.size();
    const qsizetype bodyAt = text->indexOf(bodyMarker, subjectAt, Qt::CaseInsensitive);
    // Without a body marker, everything after "?subject=" is the subject, including any further
    // "&" parameters.
    if (bodyAt < 0) {
        url.subject = text->mid(subjectStart);
    } else {
        url.subject = text->mid(subjectStart, bodyAt - subjectStart);
        // Only the subject and the address part are checked for control characters. The body may
        // hold line breaks.
        url.body = text->mid(bodyAt + bodyMarker.size());
    }
    if (hasControlCharacter(url.subject)) {
        qWarning("no email address");
        return refuse(QStringLiteral("its subject holds a line break or another control character"));
    }
    // A line break would be a separator to the list reader: refused first, so
    // that a link cannot add a recipient the way a header line would.
    const emailAddress::List list = emailAddress::parseList(addresses);
    // The address part must be read whole: anything parseList() leaves in rest refuses the link,
    // even when some addresses were read.
    if (hasControlCharacter(addresses) || list.addresses.isEmpty() || !list.rest.isEmpty()) {
        qWarning("no email address");
        return refuse(QStringLiteral("it is not a valid mail address"));
    }
    url.recipients = list.addresses;
    return url;
}

QString OpenedMailUrl::shownAddress(const QString &resourceSpecifier)
{
    constexpr qsizetype longest = 80;
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(resourceSpecifier.toUtf8()));
    QString shown;
    // Without "?", indexOf gives -1 and left(-1) returns the whole string, so the entire specifier
    // is shown. Control characters are dropped, not replaced.
    for (QChar c : decoded.left(decoded.indexOf(u'?'))) {
        if (!hasControlCharacter(QString(c)))
            shown.append(c);
    }
    // A longer address keeps 79 characters plus an ellipsis, 80 in all.
    if (shown.size() > longest)
        shown = shown.left(longest - 1) + QChar(0x2026);
    return shown;
}

QString OpenedMailUrl::resourceSpecifier(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    return colon < 0 ? QString() : url.mid(colon + 1);
}
