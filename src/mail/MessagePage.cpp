#include "MessagePage.h"

#include "formats/HtmlCleaner.h"
#include "formats/HtmlText.h"

#include <QStringList>
#include <QUrl>

const QString MessagePage::applicationSupportPrefix = QStringLiteral("../Library/Application Support/");

namespace {

const QString skeleton = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head>\r\n"
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">\r\n</head>\r\n<body></body></html>");
const QString headAnchor = QStringLiteral("</head>");
const QString bodyAnchor = QStringLiteral("</body></html>");
const QString closingDiv = QStringLiteral("</div");

// One field of a link: letters, digits and "-._~+/" stay, everything else is
// percent-encoded, so no quote, colon or markup can end the link early.
QString linkField(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "+/"));
}

QString decodedField(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

} // namespace

void MessagePage::addPlainText(const QString &text)
{
    // A message's lines end in CR LF as it travels, but a body sent as
    // base64 or quoted-printable decodes to the line ends its writer used:
    // every one of them ends a line, or the text runs together.
    QString escaped = HtmlText::escape(text);
    escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    escaped.replace(u'\n', QLatin1String("<br>"));
    escaped.replace(u'\r', QLatin1String("<br>"));
    m_body += escaped;
}

void MessagePage::addReceivedHTML(const QString &html, const QString &folderName)
{
    HtmlCleaner::Policy policy;
    if (!folderName.isEmpty())
        policy.localFolders.append(applicationSupportPrefix + folderName + u'/');
    const HtmlCleaner::Document cleaned = HtmlCleaner::cleanDocument(html, policy);
    m_head += cleaned.head;
    // The line break before "</body>" (and whatever else the parser moved
    // there from behind it) shows nothing. A blank at the very end can only be
    // text of the body itself: every element ends in ">".
    qsizetype end = cleaned.body.size();
    while (end > 0 && isBlank(cleaned.body.at(end - 1)))
        --end;
    m_body += QStringView(cleaned.body).left(end);
}

// The path goes in only after cleaning: every attribute is quoted by then, so
// the blank in "Application Support" cannot split one.
void MessagePage::addUnpackedPage(const QString &page, const QString &folderName)
{
    const QString cleaned = HtmlCleaner::clean(page, HtmlCleaner::Policy{{QStringLiteral("parts/")}});
    addReceivedHTML(withPartsPrefixed(cleaned, folderName), folderName);
}

void MessagePage::addElement(const QString &element)
{
    m_body += element;
}

QString MessagePage::html() const
{
    QString page = skeleton;
    page.insert(page.indexOf(bodyAnchor), m_body);
    page.insert(page.indexOf(headAnchor), m_head);
    page.replace(QLatin1String("http://"), QLatin1String("xxxx://"), Qt::CaseInsensitive);

    return repairedClosingDivs(page);
}

QString MessagePage::repairedClosingDivs(const QString &page)
{
    // One pass: the repair never has to look at its own insertions again.
    QString repaired;
    repaired.reserve(page.size() + 16);
    qsizetype copied = 0;
    for (qsizetype p = page.indexOf(closingDiv, 0, Qt::CaseInsensitive); p >= 0;
         p = page.indexOf(closingDiv, p + 5, Qt::CaseInsensitive)) {
        if (page.size() - p < 6)
            break;
        if (page.at(p + 5) != u'>') {
            repaired += QStringView(page).mid(copied, p + 5 - copied);
            repaired += u'>';
            copied = p + 5;
        }
    }
    repaired += QStringView(page).mid(copied);
    return repaired;
}

QString MessagePage::attachmentLink(const QString &folderName, const QString &fileName, const QString &contentType,
                                    const QString &label)
{
    return QStringLiteral("<div class='attachment' onclick='window.location = \"fake://") + applicationSupportPrefix
           + linkField(folderName) + u':' + linkField(fileName) + u':' + linkField(contentType)
           + QStringLiteral("\"'><div class='fileLink'>") + HtmlText::escape(label)
           + QStringLiteral("</div></div><br><br>\r\n");
}

QString MessagePage::inlineImage(const QString &folderName, const QString &fileName)
{
    return QStringLiteral("<div><img src='") + applicationSupportPrefix + linkField(folderName) + u'/'
           + linkField(fileName) + QStringLiteral("'>") + HtmlText::escape(fileName)
           + QStringLiteral("</img></div>\r\n");
}

QString MessagePage::attachedMessageLink(const QString &subject)
{
    return QStringLiteral("<div class='attachment' onclick='window.location = \"message://")
           + QString::fromLatin1(QUrl::toPercentEncoding(subject)) + QStringLiteral("\"'><div class='fileLink'>")
           + HtmlText::escape(subject) + QStringLiteral("</div></div><br>");
}

QString MessagePage::withPartsPrefixed(const QString &page, const QString &folderName)
{
    static const QString word = QStringLiteral("parts");
    const QString prefix = applicationSupportPrefix + folderName + u'/';
    QString out;
    qsizetype copied = 0;
    // The first "parts" is found as written, every later one in any case.
    for (qsizetype p = page.indexOf(word); p >= 0; p = page.indexOf(word, p + 1, Qt::CaseInsensitive)) {
        out += QStringView(page).mid(copied, p - copied);
        out += prefix;
        copied = p;
    }
    out += QStringView(page).mid(copied);
    return out;
}

std::optional<MessagePage::AttachmentLink> MessagePage::parseAttachmentLink(const QString &href)
{
    static const QString scheme = QStringLiteral("fake://");
    if (!href.startsWith(scheme))
        return std::nullopt;
    const QStringList pieces = href.mid(scheme.size()).split(u':');
    if (pieces.size() < 2)
        return std::nullopt;
    AttachmentLink link;
    link.folderPath = decodedField(pieces.at(0));
    link.fileName = decodedField(pieces.at(1));
    if (pieces.size() == 3)
        link.contentType = decodedField(pieces.at(2));
    return link;
}

std::optional<QString> MessagePage::parseAttachedMessageLink(const QString &href)
{
    static const QString scheme = QStringLiteral("message://");
    if (!href.startsWith(scheme))
        return std::nullopt;
    return decodedField(href.mid(scheme.size()));
}

QString MessagePage::localFile(const QString &reference, const QString &applicationSupport)
{
    if (!reference.startsWith(applicationSupportPrefix) || applicationSupport.isEmpty())
        return {};
    const QStringList segments = reference.mid(applicationSupportPrefix.size()).split(u'/');
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(u'\\'))
            return {};
    }
    return applicationSupport + u'/' + segments.join(u'/');
}
