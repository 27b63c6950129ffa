#include "MessageViewPages.h"

#include "mail/MailDates.h"
#include "mail/MessagePage.h"
#include "mail/MessageSize.h"
#include "mail/StoredPerson.h"
#include "formats/HtmlCleaner.h"
#include "formats/HtmlText.h"
#include "store/Message_qPort.h"
#include "store/fromAddress.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QString unknownSender = QStringLiteral("Unknown sender");

} // namespace

namespace MessageViewPages {

QString displayName(const QString &name, const QString &address, const QString &fallback)
{
    // The import's placeholders ("No name specified") name nobody: the
    // address says more.
    const QString shown = StoredPerson::nameFor(name);
    if (!shown.isEmpty())
        return shown;
    if (!address.isEmpty() && !StoredPerson::isPlaceholderAddress(address))
        return address;
    return fallback;
}

QString senderShown(const QString &name, const QString &address)
{
    return displayName(name, address, unknownSender);
}

namespace {

// The sender as both pages name it.
QString senderName(const Message_qPort &message, const QString &accountName)
{
    const fromAddress sender = message.fromAddressee();
    if (sender.isValid())
        return senderShown(sender.name(), sender.emailAddress());
    return accountName.isEmpty() ? unknownSender : accountName;
}

// Every placeholder, in any case, replaced by its value escaped.
QString filled(QString page, std::initializer_list<std::pair<const char *, QString>> values)
{
    for (const auto &[placeholder, value] : values)
        page.replace(QLatin1String(placeholder), HtmlText::escape(value), Qt::CaseInsensitive);
    return page;
}

// The page without the table row that holds placeholder (in any case): a
// header row with nothing to say is left out. A page without such a row is
// returned as it is.
QString withoutRowOf(const QString &page, QLatin1String placeholder)
{
    const qsizetype at = page.indexOf(placeholder, 0, Qt::CaseInsensitive);
    if (at < 0)
        return page;
    const qsizetype start = page.lastIndexOf(QLatin1String("<tr"), at, Qt::CaseInsensitive);
    const qsizetype close = page.indexOf(QLatin1String("</tr>"), at, Qt::CaseInsensitive);
    if (start < 0 || close < 0 || page.lastIndexOf(QLatin1String("</tr>"), at, Qt::CaseInsensitive) > start)
        return page;
    qsizetype end = close + 5;
    if (end < page.size() && page.at(end) == u'\n')
        ++end;
    return QString(page).remove(start, end - start);
}

} // namespace

QString bigMailSummaryPage(const QString &templateHtml, const Message_qPort &stub, const QString &accountName,
                           const QLocale &locale)
{
    const QDateTime date = stub.dateSent().isValid() ? stub.dateSent() : stub.dateReceived();
    return filled(templateHtml, {{"__from_name__", senderName(stub, accountName)},
                                 {"__Date__", MailDates::headerDate(date, locale)},
                                 {"__Subject__", stub.subjectLine()},
                                 {"__size__", MessageSize::text(qint64(stub.messageSize().value_or(0)), locale)}});
}

namespace {

// How many characters of its recipients a header line shows.
constexpr qsizetype RecipientsShown = 2000;
// How many recipients a header line reads: each after the first takes ", "
// at least, so those past the first RecipientsShown / 2 + 1 lie beyond the
// cut; one more than that tells that the line goes on.
constexpr int RecipientsRead = int(RecipientsShown / 2 + 2);

// A header line of recipients: each named, or else shown by address (one
// without a name is still someone the message went to), cut as a long field
// is.
QString shownRecipients(const QList<Message_qPort::Person> &people)
{
    QStringList shown;
    for (const Message_qPort::Person &person : people)
        shown << displayName(person.name, person.emailAddress, person.emailAddress);
    return shownField(shown.join(QStringLiteral(", ")), RecipientsShown);
}

} // namespace

QString headerPage(const QString &templateHtml, const Message_qPort &message, const QString &accountName,
                   const QLocale &locale)
{
    // Only the start of a list of any length is read: the header shows no more.
    const QList<Message_qPort::Person> to = message.firstAddresses(RecipientsRead);
    const QList<Message_qPort::Person> cc = message.firstCcAddresses(RecipientsRead);

    // A message without Cc shows no empty "Cc:" row.
    const QString page = cc.isEmpty() ? withoutRowOf(templateHtml, QLatin1String("__cc_names__")) : templateHtml;
    // A received header may be of any length; the header shows a sane one.
    return filled(page, {{"__from_name__", shownField(senderName(message, accountName))},
                         {"__to_names__", shownRecipients(to)},
                         {"__cc_names__", shownRecipients(cc)},
                         {"__Date__", MailDates::headerDate(message.dateSent(), locale)},
                         {"__Subject__", shownSubject(message)}});
}

std::optional<QString> bodyPage(const Message_qPort &message)
{
    return bodyPage(message.messageBodyHTML(), message.messageBody());
}

std::optional<QString> bodyPage(const QString &html, const QString &messageBody)
{
    QString page;
    if (!html.isEmpty()) {
        page = html;
        page.replace(QLatin1String("</head>"),
                     QLatin1String("<link rel=\"stylesheet\" type=\"text/css\" href=\"QPortMessage.css\"></head>"),
                     Qt::CaseInsensitive);
        page.replace(QLatin1String("<body>"), QLatin1String("<body><div id='MessageText'>"), Qt::CaseInsensitive);
        page.replace(QLatin1String("</body>"), QLatin1String("</div></body>"), Qt::CaseInsensitive);
    } else {
        QString text = messageBody;
        if (text.isNull())
            return std::nullopt;
        text.replace(u'\n', QLatin1String("<br>"));
        text.replace(u'\r', QLatin1String("<br>"));
        page = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n"
                              "<head>\r\n<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">"
                              "\r\n</head>\r\n<body>")
               + text + QStringLiteral("</body></html>");
    }
    return MessagePage::repairedClosingDivs(page);
}

namespace {

// How much of a message the view shows. The relay delivers no message
// larger than the largest inbound limit a user can choose (1,000 kB; larger
// mail waits on the server as big mail), so a message it delivers reads
// whole, its text and its markup: only a body larger than any the relay
// hands over (a hostile or damaged store) is cut, and says so. The page is
// laid out a piece at a time, so even this much never holds the window.
constexpr qsizetype MaxShownText = 2000000;
constexpr qsizetype MaxShownElements = 200000;
// How much of a page the first screen is made from.
constexpr qsizetype FirstScreenPage = 12000;

ShownBody shown(const QString &page, qsizetype limit, const QString &folderName)
{
    HtmlCleaner::Policy policy;
    if (!folderName.isEmpty())
        policy.localFolders.append(MessagePage::applicationSupportPrefix + folderName + u'/');
    policy.linkSchemes = {QStringLiteral("fake"), QStringLiteral("message"), QStringLiteral("xxxx")};
    const QString read = withClickableLinks(page.left(limit));
    HtmlCleaner::Limits limits;
    limits.text = MaxShownText;
    limits.elements = MaxShownElements;
    HtmlCleaner::Shown cleaned = HtmlCleaner::cleanForShowing(QByteArrayView(read.toUtf8()), policy, limits);
    return {std::move(cleaned.styleSheet), std::move(cleaned.pieces), cleaned.cut || page.size() > limit};
}

} // namespace

namespace {

// Where a text longer than limit UTF-16 units is cut: at the last boundary
// between the characters a reader sees, so that neither an emoji's two
// halves nor a letter and its accent are parted.
qsizetype cutPosition(const QString &value, qsizetype limit)
{
    // The boundary depends on what comes before it and on the one character
    // after it: the finder reads only that, not a field of megabytes.
    const qsizetype read = std::min(value.size(), limit + 2);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, value.constData(), read);
    characters.setPosition(limit);
    if (characters.isAtBoundary())
        return limit;
    if (const qsizetype previous = characters.toPreviousBoundary(); previous > 0)
        return previous;
    // One character longer than the whole limit (a letter under hundreds of
    // accents): cut between two code points at least.
    return value.at(limit).isLowSurrogate() ? limit - 1 : limit;
}

} // namespace

QString shownField(const QString &value, qsizetype limit)
{
    if (value.size() <= limit)
        return value;
    return value.left(cutPosition(value, limit)) + QStringLiteral("\u2026 (the rest of this field is left out)");
}

QString shownSubject(const Message_qPort &message, qsizetype limit)
{
    // The store counts characters where shownField() counts UTF-16 units: a
    // start one character longer than the limit is at least one unit longer,
    // so it is cut exactly where the whole subject would be.
    return shownField(message.subjectLineStart(limit + 1), limit);
}

QString leftOutLine()
{
    return QStringLiteral("<p><i>The rest of this message is left out.</i></p>");
}

ShownBody shownBody(const QString &bodyPage, const QString &folderName, qsizetype pageLimit)
{
    ShownBody body = shown(bodyPage, pageLimit, folderName);
    if (body.cut)
        body.pieces.append(leftOutLine());
    return body;
}

qsizetype shownBodyReadLength(qsizetype pageLimit)
{
    // The body page only grows a body where it marks or repairs it, each
    // change in its place; this much more takes in a mark cut at the end.
    return pageLimit + 64;
}

ShownBody shownStart(const QString &bodyPage, const QString &folderName)
{
    ShownBody start = shown(bodyPage, FirstScreenPage, folderName);
    // The last piece may end where the start of the page ends, not where the
    // page's own piece would.
    if (start.cut && !start.pieces.isEmpty())
        start.pieces.removeLast();
    start.cut = false;
    return start;
}

ShownBody shownStart(const QString &messageBodyHTML, const QString &messageBody, const QString &folderName)
{
    // The body page changes a body only where it marks or breaks it, each
    // change in its place: the page's start is made from the bodies' starts,
    // and a message of megabytes shows its first screen as soon as a short one.
    constexpr qsizetype read = FirstScreenPage + 64;
    const std::optional<QString> page = bodyPage(messageBodyHTML.left(read), messageBody.left(read));
    return page ? shownStart(*page, folderName) : ShownBody{};
}

QString printMarkup(const QString &headerPage, const std::optional<QString> &bodyPage, const QString &printStyle)
{
    QString markup = headerPage;
    const qsizetype end = markup.indexOf(QLatin1String("</body>\n</html>"));
    if (end >= 0)
        markup.remove(end, 15);
    const qsizetype head = markup.indexOf(QLatin1String("</head"), 0, Qt::CaseInsensitive);
    const QString style = QStringLiteral("<style type=\"text/css\">\n%1\n</style>").arg(printStyle);
    if (head >= 0)
        markup.insert(head, style);
    else
        markup.prepend(style);
    if (!bodyPage)
        return markup;
    const qsizetype div = bodyPage->indexOf(QLatin1String("<div"), 0, Qt::CaseInsensitive);
    if (div >= 0)
        return markup + bodyPage->mid(div);
    // A page written here has no division: its body is what prints.
    const qsizetype bodyTag = bodyPage->indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const qsizetype bodyStart = bodyTag < 0 ? -1 : bodyPage->indexOf(u'>', bodyTag);
    return markup + (bodyStart < 0 ? *bodyPage : bodyPage->mid(bodyStart + 1));
}

QString withClickableLinks(const QString &page)
{
    // Fields of these links are percent-encoded and labels escaped by the
    // message page, so neither a quote nor "</div>" can occur inside them.
    static const QRegularExpression element(QStringLiteral(
        "<div class='attachment' onclick='window\\.location = \"([^\"]*)\"'><div class='fileLink'>(.*?)</div></div>"));
    QString out = page;
    out.replace(element, QStringLiteral("<div class='attachment'><a class='fileLink' href=\"\\1\">\\2</a></div>"));
    return out;
}

} // namespace MessageViewPages
