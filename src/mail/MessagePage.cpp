#include "MessagePage.h"

#include "platform/HtmlText.h"

#include <QHash>
#include <QSet>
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

bool isHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// An attribute value as the HTML parser reads it: character references
// decoded (parsers let the semicolon go missing).
QString decodeReferences(const QString &value)
{
    static const QHash<QString, QChar> named{
        {QStringLiteral("amp"), u'&'},   {QStringLiteral("lt"), u'<'},    {QStringLiteral("gt"), u'>'},
        {QStringLiteral("quot"), u'"'},  {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), u' '},
        {QStringLiteral("colon"), u':'}, {QStringLiteral("sol"), u'/'},   {QStringLiteral("period"), u'.'},
        {QStringLiteral("tab"), u'\t'},  {QStringLiteral("newline"), u'\n'}};
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != u'&') {
            out += value.at(i);
            continue;
        }
        qsizetype end = i + 1;
        QString decoded;
        if (end < value.size() && value.at(end) == u'#') {
            ++end;
            const bool hex = end < value.size() && (value.at(end) == u'x' || value.at(end) == u'X');
            if (hex)
                ++end;
            const qsizetype digits = end;
            while (end < value.size() && (hex ? isHexDigit(value.at(end)) : value.at(end).isDigit()))
                ++end;
            bool ok = false;
            const char32_t code = value.mid(digits, end - digits).toUInt(&ok, hex ? 16 : 10);
            if (ok)
                decoded = QString::fromUcs4(&code, 1);
        } else {
            while (end < value.size() && value.at(end).isLetter())
                ++end;
            const auto found = named.constFind(value.mid(i + 1, end - i - 1).toLower());
            if (found != named.constEnd())
                decoded = *found;
        }
        if (decoded.isEmpty()) {
            out += value.at(i);
            continue;
        }
        out += decoded;
        if (end < value.size() && value.at(end) == u';')
            ++end;
        i = end - 1;
    }
    return out;
}

// Without the blanks, controls and invisible characters that parsers skip
// inside a URL, in lower case.
QString compact(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        out += c.toLower();
    }
    return out;
}

// Whether an attribute of received HTML leads into our own link schemes or
// to local files.
bool leadsHome(const QString &name, const QString &rawValue)
{
    static const QSet<QString> urlAttributes{
        QStringLiteral("href"),       QStringLiteral("src"),      QStringLiteral("action"),
        QStringLiteral("formaction"), QStringLiteral("background"), QStringLiteral("lowsrc"),
        QStringLiteral("dynsrc"),     QStringLiteral("longdesc"), QStringLiteral("cite"),
        QStringLiteral("data"),       QStringLiteral("poster"),   QStringLiteral("usemap"),
        QStringLiteral("codebase"),   QStringLiteral("archive"),  QStringLiteral("classid"),
        QStringLiteral("profile"),    QStringLiteral("srcset"),   QStringLiteral("xlink:href"),
        QStringLiteral("manifest"),   QStringLiteral("icon")};
    static const QStringList schemes{QStringLiteral("fake:"), QStringLiteral("message:"), QStringLiteral("x-qport:"),
                                     QStringLiteral("file:")};
    static const QStringList localFolders{QStringLiteral("applicationsupport"), QStringLiteral("application%20support")};

    // Scripts, styles and refreshes may hold a link anywhere in their text.
    const bool anywhere = name.startsWith(QLatin1String("on")) || name == QLatin1String("style")
                          || name == QLatin1String("content");
    if (!anywhere && !urlAttributes.contains(name))
        return false;
    const QString value = compact(decodeReferences(rawValue));
    for (const QString &scheme : schemes) {
        if (anywhere ? value.contains(scheme) : value.startsWith(scheme))
            return true;
    }
    for (const QString &folder : localFolders) {
        if (value.contains(folder))
            return true;
    }
    return false;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

} // namespace

void MessagePage::addPlainText(const QString &text)
{
    m_body += HtmlText::escape(text).replace(QLatin1String("\r\n"), QLatin1String("<br>"));
}

void MessagePage::addReceivedHTML(const QString &html)
{
    addHTML(withoutLocalLinks(html));
}

void MessagePage::addHTML(const QString &html)
{
    scanAndAddString(html, QStringLiteral("link"), QStringLiteral("/>"));
    scanAndAddString(html, QStringLiteral("style"), QStringLiteral("</style>"));
    scanAndAddString(html, QStringLiteral("script"), QStringLiteral("</script>"));

    const qsizetype bodyTag = html.indexOf(QLatin1String("<body"));
    const qsizetype tagEnd = bodyTag < 0 ? -1 : html.indexOf(u'>', bodyTag);
    // A body tag that never closes is taken as no body tag at all.
    if (tagEnd < 0) {
        m_body += html;
        return;
    }
    qsizetype bodyEnd = html.indexOf(QLatin1String("</body>"));
    if (bodyEnd < 0)
        bodyEnd = html.size();
    // The line break just before "</body>" is left out, but never a
    // character of the content; an empty body adds nothing.
    const qsizetype start = tagEnd + 1;
    if (bodyEnd > start && isBlank(html.at(bodyEnd - 1)))
        --bodyEnd;
    m_body += html.mid(start, qMax<qsizetype>(0, bodyEnd - start));
}

void MessagePage::addElement(const QString &element)
{
    m_body += element;
}

// Every element of the given tag, from its start to the end of its
// terminator, is copied into the head; after the first, tags match in any case.
void MessagePage::scanAndAddString(const QString &source, const QString &tag, const QString &terminator)
{
    const QString open = u'<' + tag;
    qsizetype start = source.indexOf(open);
    while (start >= 0) {
        const qsizetype end = source.indexOf(terminator, start, Qt::CaseInsensitive);
        if (end < 0)
            return;
        m_head += QStringView(source).mid(start, end + terminator.size() - start);
        start = source.indexOf(open, end, Qt::CaseInsensitive);
    }
}

QString MessagePage::html() const
{
    QString page = skeleton;
    page.insert(page.indexOf(bodyAnchor), m_body);
    page.insert(page.indexOf(headAnchor), m_head);
    page.replace(QLatin1String("http://"), QLatin1String("xxxx://"), Qt::CaseInsensitive);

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

// A small scanner over tags and their attributes, reading them the way HTML
// parsers do (quoted and unquoted values, "/" between attributes); text,
// comments and everything else pass unchanged.
QString MessagePage::withoutLocalLinks(const QString &html)
{
    const qsizetype n = html.size();
    const QStringView source(html);
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            out += source.mid(i);
            break;
        }
        out += source.mid(i, lt - i);
        if (source.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), lt + 4);
            const qsizetype end = close < 0 ? n : close + 3;
            out += source.mid(lt, end - lt);
            i = end;
            continue;
        }
        if (lt + 1 >= n || !html.at(lt + 1).isLetter()) {
            out += u'<';
            i = lt + 1;
            continue;
        }
        qsizetype j = lt + 1;
        while (j < n && !isBlank(html.at(j)) && html.at(j) != u'>' && html.at(j) != u'/')
            ++j;
        out += source.mid(lt, j - lt);

        while (j < n) {
            qsizetype k = j;
            while (k < n && (isBlank(html.at(k)) || html.at(k) == u'/'))
                ++k;
            if (k >= n || html.at(k) == u'>') {
                out += source.mid(j, k - j);
                j = k;
                break;
            }
            const qsizetype nameStart = k;
            ++k; // a name may begin with "="
            while (k < n && !isBlank(html.at(k)) && html.at(k) != u'>' && html.at(k) != u'=' && html.at(k) != u'/')
                ++k;
            const QString name = source.mid(nameStart, k - nameStart).toString().toLower();
            qsizetype end = k;
            QString value;
            qsizetype m = k;
            while (m < n && isBlank(html.at(m)))
                ++m;
            if (m < n && html.at(m) == u'=') {
                ++m;
                while (m < n && isBlank(html.at(m)))
                    ++m;
                if (m < n && (html.at(m) == u'"' || html.at(m) == u'\'')) {
                    const qsizetype close = html.indexOf(html.at(m), m + 1);
                    end = close < 0 ? n : close + 1;
                    value = source.mid(m + 1, (close < 0 ? n : close) - m - 1).toString();
                } else {
                    end = m;
                    while (end < n && !isBlank(html.at(end)) && html.at(end) != u'>')
                        ++end;
                    value = source.mid(m, end - m).toString();
                }
            }
            if (leadsHome(name, value))
                out += u' ';
            else
                out += source.mid(j, end - j);
            j = end;
        }
        i = j;
    }
    return out;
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
