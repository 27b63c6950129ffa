#include "HtmlCleaner.h"

#include "Gumbo.h"
#include "HtmlText.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <optional>
#include <vector>

namespace HtmlCleaner {

namespace {

// Writing a tree and reading it back normally gives the same tree at once;
// the parser's repairs of badly nested markup can take a pass or two more to
// settle. Input that keeps changing is kept as its text alone.
constexpr int MaxPasses = 4;

// Elements nested deeper are left out (their content kept), so that no
// reader has to go deeper than this.
constexpr int MaxDepth = 100;

enum class Treatment {
    Keep,     // written with its allowed attributes
    Unwrap,   // left out, its content kept
    Drop,     // left out with its content
    StyleSheet // goes to the head when it can load nothing
};

Treatment treatmentOf(const GumboNode *node)
{
    const GumboElement &element = node->v.element;
    // SVG and MathML carry links and scripts of their own.
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return Treatment::Drop;
    switch (element.tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_ACRONYM: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_B:
    case GUMBO_TAG_BDO: case GUMBO_TAG_BIG: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BR: case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_CITE: case GUMBO_TAG_CODE: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_DD: case GUMBO_TAG_DEL: case GUMBO_TAG_DFN: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_DT: case GUMBO_TAG_EM: case GUMBO_TAG_FONT: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HR:
    case GUMBO_TAG_I: case GUMBO_TAG_IMG: case GUMBO_TAG_INS: case GUMBO_TAG_KBD: case GUMBO_TAG_LI:
    case GUMBO_TAG_NOBR: case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_Q:
    case GUMBO_TAG_S: case GUMBO_TAG_SAMP: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN: case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TR:
    case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_UL: case GUMBO_TAG_VAR:
        return Treatment::Keep;
    case GUMBO_TAG_STYLE:
        return Treatment::StyleSheet;
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE: case GUMBO_TAG_BASE: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET: case GUMBO_TAG_PARAM:
    case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK:
    case GUMBO_TAG_CANVAS: case GUMBO_TAG_MAP: case GUMBO_TAG_AREA: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_INPUT: case GUMBO_TAG_SELECT: case GUMBO_TAG_OPTION: case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_DATALIST: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_ISINDEX:
    case GUMBO_TAG_MENUITEM:
        return Treatment::Drop;
    default:
        return Treatment::Unwrap;
    }
}

bool isVoid(GumboTag tag)
{
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_COL;
}

enum class Reference { None, Link, Image };

// The attributes an element keeps; the ones naming a target say which kind.
std::optional<Reference> allowedAttribute(GumboTag tag, const QString &name)
{
    static const QSet<QString> everywhere{
        QStringLiteral("align"), QStringLiteral("valign"), QStringLiteral("dir"),   QStringLiteral("lang"),
        QStringLiteral("title"), QStringLiteral("class"),  QStringLiteral("id"),    QStringLiteral("style"),
        QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("bgcolor")};
    static const QHash<GumboTag, QSet<QString>> perElement{
        {GUMBO_TAG_A, {QStringLiteral("name")}},
        {GUMBO_TAG_IMG, {QStringLiteral("alt"), QStringLiteral("border"), QStringLiteral("hspace"), QStringLiteral("vspace")}},
        {GUMBO_TAG_FONT, {QStringLiteral("color"), QStringLiteral("face"), QStringLiteral("size")}},
        {GUMBO_TAG_TABLE, {QStringLiteral("border"), QStringLiteral("cellpadding"), QStringLiteral("cellspacing"),
                           QStringLiteral("summary"), QStringLiteral("frame"), QStringLiteral("rules")}},
        {GUMBO_TAG_TD, {QStringLiteral("colspan"), QStringLiteral("rowspan"), QStringLiteral("nowrap"),
                        QStringLiteral("abbr"), QStringLiteral("scope")}},
        {GUMBO_TAG_TH, {QStringLiteral("colspan"), QStringLiteral("rowspan"), QStringLiteral("nowrap"),
                        QStringLiteral("abbr"), QStringLiteral("scope")}},
        {GUMBO_TAG_COL, {QStringLiteral("span")}},
        {GUMBO_TAG_COLGROUP, {QStringLiteral("span")}},
        {GUMBO_TAG_OL, {QStringLiteral("start"), QStringLiteral("type")}},
        {GUMBO_TAG_UL, {QStringLiteral("type")}},
        {GUMBO_TAG_LI, {QStringLiteral("value"), QStringLiteral("type")}},
        {GUMBO_TAG_HR, {QStringLiteral("size"), QStringLiteral("noshade"), QStringLiteral("color")}}};

    if (tag == GUMBO_TAG_A && name == QLatin1String("href"))
        return Reference::Link;
    if (tag == GUMBO_TAG_IMG && name == QLatin1String("src"))
        return Reference::Image;
    if (everywhere.contains(name) || perElement.value(tag).contains(name))
        return Reference::None;
    return std::nullopt;
}

bool isNonCharacter(char32_t c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// Without the characters readers disagree on: controls (other than tab, line
// feed and form feed; C1 controls are read as Windows-1252 when referenced),
// noncharacters and broken surrogates.
QString filtered(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if ((control && c != u'\t' && c != u'\n' && c != u'\f') || isNonCharacter(c)
            || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The scheme of an absolute URL, in lower case; none for a relative reference.
std::optional<QString> schemeOf(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0 || !isAsciiLetter(url.at(0)))
        return std::nullopt;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = url.at(i);
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    return url.left(colon).toLower();
}

// Whether the rest of a reference after an allowed folder names a file below
// that folder, however a reader decodes it.
bool namesFileBelow(const QString &rest)
{
    if (rest.isEmpty() || rest.contains(u'\\') || rest.contains(u'?') || rest.contains(u'#'))
        return false;
    const QString decoded = QUrl::fromPercentEncoding(rest.toUtf8());
    if (decoded.contains(u'\\'))
        return false;
    for (const QString &step : decoded.split(u'/')) {
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
        for (const QChar c : step) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return false;
        }
    }
    return true;
}

// The target as it is written back, or none when it must go. Readers strip
// blanks around a URL and line breaks and tabs inside it; the value written
// is the one that was checked, so that no reader can see another.
std::optional<QString> acceptedTarget(const QString &value, Reference kind, const Policy &policy)
{
    QString url = value.trimmed();
    url.remove(u'\t');
    url.remove(u'\n');
    if (url.isEmpty())
        return std::nullopt;
    if (url.startsWith(u'#'))
        return kind == Reference::Link ? std::optional<QString>(url) : std::nullopt;
    if (const std::optional<QString> scheme = schemeOf(url)) {
        const bool web = *scheme == QLatin1String("http") || *scheme == QLatin1String("https");
        const bool mail = *scheme == QLatin1String("mailto");
        const bool extra = policy.linkSchemes.contains(*scheme);
        return web || ((mail || extra) && kind == Reference::Link) ? std::optional<QString>(url) : std::nullopt;
    }
    for (const QString &folder : policy.localFolders) {
        if (folder.endsWith(u'/') && url.startsWith(folder) && namesFileBelow(url.mid(folder.size())))
            return url;
    }
    return std::nullopt;
}

// Whether style text can make a reader load something or run something. It
// is read without blanks and comments and in lower case, so that no spelling
// slips past; escapes are refused outright because they can spell anything.
bool styleLoadsNothing(const QString &css)
{
    QString compact;
    compact.reserve(css.size());
    for (qsizetype i = 0; i < css.size(); ++i) {
        if (css.at(i) == u'/' && i + 1 < css.size() && css.at(i + 1) == u'*') {
            const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                break;
            i = end + 1;
            continue;
        }
        if (!css.at(i).isSpace())
            compact += css.at(i).toLower();
    }
    static const char *const refused[] = {"\\",         "url(",    "image(",   "image-set(", "cross-fade(",
                                          "element(",   "local(",  "src(",     "expression", "@import",
                                          "@namespace", "behavior", "binding", "javascript", "vbscript"};
    for (const char *word : refused) {
        if (compact.contains(QLatin1String(word)))
            return false;
    }
    return true;
}

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

QString escapedText(const QString &text)
{
    return HtmlText::escape(filtered(text));
}

bool isTablePart(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR:
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_CAPTION: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP:
        return true;
    default:
        return false;
    }
}

// Where a text of a piece may end: after a blank near the wanted length, so
// that a long text is not cut inside a word.
qsizetype sliceEnd(const QString &text, qsizetype from, qsizetype wanted)
{
    const qsizetype end = qMin(text.size(), from + wanted);
    if (end == text.size())
        return end;
    const qsizetype blank = text.lastIndexOf(u' ', end - 1);
    return blank > from + wanted / 2 ? blank + 1 : end;
}

// Writes one parsed document back, keeping what the allow-list keeps; or, for
// the last resort, its text alone. Given limits, it writes only as much as a
// page may show, and cuts what it writes into pieces.
class TreeWriter
{
public:
    enum class Mode { Markup, TextOnly };

    TreeWriter(const Policy &policy, Mode mode, const Limits *limits = nullptr)
        : m_policy(policy)
        , m_mode(mode)
        , m_limits(limits)
    {
    }

    Document write(const GumboNode *root)
    {
        for (const GumboNode *child : Gumbo::Children(root)) {
            if (Gumbo::isElement(child, GUMBO_TAG_HEAD))
                addStyleSheets(child);
            else if (Gumbo::isElement(child, GUMBO_TAG_BODY))
                writeContent(child);
        }
        return m_document;
    }

    Shown shown(const GumboNode *root)
    {
        write(root);
        endPiece();
        return std::move(m_shown);
    }

private:
    struct Open
    {
        QString start;
        QString end;
    };

    Treatment treatment(const GumboNode *element) const
    {
        const Treatment given = treatmentOf(element);
        if (m_mode == Mode::TextOnly && given != Treatment::Drop)
            return given == Treatment::StyleSheet ? Treatment::Drop : Treatment::Unwrap;
        return given;
    }

    void addStyleSheets(const GumboNode *head)
    {
        for (const GumboNode *child : Gumbo::Children(head)) {
            if (child->type == GUMBO_NODE_ELEMENT && treatment(child) == Treatment::StyleSheet)
                addStyleSheet(child);
        }
    }

    // Style text is written as it is (no reader decodes references in it), so
    // it must not hold anything that could end it or be read as a reference.
    void addStyleSheet(const GumboNode *style)
    {
        QString css;
        for (const GumboNode *child : Gumbo::Children(style)) {
            if (Gumbo::isText(child))
                css += utf8(child->v.text.text);
        }
        css = filtered(css);
        if (css.contains(u'<') || css.contains(u'&') || !styleLoadsNothing(css))
            return;
        if (m_limits && m_shown.styleSheet.size() + css.size() > m_limits->text) {
            m_shown.cut = true;
            return;
        }
        m_document.head += QStringLiteral("<style>") + css + QStringLiteral("</style>");
        m_shown.styleSheet += css + u'\n';
    }

    bool full() const { return m_limits && (textLeft() <= 0 || m_elements >= m_limits->elements); }
    qsizetype textLeft() const { return m_limits->text - m_text; }

    // Whether the piece may end at the next line break or block end: it holds
    // enough, and no table would come apart.
    bool pieceMayEnd() const
    {
        return m_limits && m_tables == 0
               && (m_pieceText >= m_limits->pieceText || m_pieceElements >= m_limits->pieceElements);
    }
    // Whether the piece must end here, wherever that is: it holds twice as
    // much as a piece should.
    bool pieceMustEnd() const
    {
        return m_limits && (m_pieceText >= 2 * m_limits->pieceText || m_pieceElements >= 2 * m_limits->pieceElements);
    }
    static bool endsBlock(const QString &closingTag)
    {
        static const QSet<QString> blocks{
            QStringLiteral("</p>"),   QStringLiteral("</div>"),        QStringLiteral("</li>"),
            QStringLiteral("</ul>"),  QStringLiteral("</ol>"),         QStringLiteral("</dl>"),
            QStringLiteral("</dd>"),  QStringLiteral("</dt>"),         QStringLiteral("</h1>"),
            QStringLiteral("</h2>"),  QStringLiteral("</h3>"),         QStringLiteral("</h4>"),
            QStringLiteral("</h5>"),  QStringLiteral("</h6>"),         QStringLiteral("</blockquote>"),
            QStringLiteral("</pre>"), QStringLiteral("</center>"),     QStringLiteral("</address>"),
            QStringLiteral("</table>")};
        return blocks.contains(closingTag);
    }

    void addText(const QString &raw)
    {
        if (!m_limits) {
            m_document.body += escapedText(raw);
            return;
        }
        const QString text = filtered(raw);
        const qsizetype kept = qMin(text.size(), textLeft());
        if (kept < text.size())
            m_shown.cut = true;
        // A text ends its piece only where it runs on too long: a line of it
        // then goes on in the next piece, on a line of its own.
        const qsizetype longest = 2 * m_limits->pieceText;
        for (qsizetype from = 0; from < kept;) {
            const qsizetype end = sliceEnd(text, from, qMax<qsizetype>(1, longest - m_pieceText));
            const qsizetype taken = qMin(end, kept) - from;
            const QString slice = text.mid(from, taken);
            m_document.body += HtmlText::escape(slice);
            m_pieceShows = m_pieceShows || !QStringView(slice).trimmed().isEmpty();
            m_text += taken;
            m_pieceText += taken;
            from += taken;
            if (m_pieceText >= longest)
                endPiece();
        }
    }

    // The piece so far, standing on its own: the elements open where it
    // began opened again, and those open now closed.
    void endPiece()
    {
        // A piece of nothing but blanks and closing tags (the end of the
        // blocks around the last one) would read as an empty line.
        const QString content = QStringView(m_document.body).mid(m_pieceStart).toString();
        if (m_pieceShows) {
            QString piece = m_pieceReopened + content;
            for (auto open = m_open.crbegin(); open != m_open.crend(); ++open)
                piece += open->end;
            m_shown.pieces.append(piece);
        }
        m_pieceReopened.clear();
        for (const Open &open : m_open)
            m_pieceReopened += open.start;
        m_pieceStart = m_document.body.size();
        m_pieceText = 0;
        m_pieceElements = 0;
        m_pieceShows = false;
    }

    // The state of each open element: its closing tag, empty for an element
    // left out.
    void writeContent(const GumboNode *body)
    {
        static const QString unwrappedTable = QStringLiteral("table left out");
        int keptDepth = 0;
        int unwrappedTables = 0;
        const auto enter = [&](const GumboNode *node) -> std::optional<QString> {
            if (full()) {
                m_shown.cut = true;
                return std::nullopt;
            }
            if (Gumbo::isText(node)) {
                addText(utf8(node->v.text.text));
                return std::nullopt;
            }
            if (node->type != GUMBO_NODE_ELEMENT)
                return std::nullopt; // comments, templates, character data of foreign content
            Treatment how = treatment(node);
            const GumboTag tag = node->v.element.tag;
            if (how == Treatment::Keep && keptDepth >= MaxDepth)
                how = Treatment::Unwrap;
            // Tables in tables take a reader time that doubles with each
            // level: deep ones read as the content of their cells.
            if (how == Treatment::Keep && m_limits && isTablePart(tag)
                && (unwrappedTables > 0 || (tag == GUMBO_TAG_TABLE && m_tables >= m_limits->tableDepth))) {
                if (tag != GUMBO_TAG_TABLE)
                    return QString();
                ++unwrappedTables;
                return unwrappedTable;
            }
            switch (how) {
            case Treatment::Drop:
                return std::nullopt;
            case Treatment::StyleSheet:
                addStyleSheet(node);
                return std::nullopt;
            case Treatment::Unwrap:
                return QString();
            case Treatment::Keep:
                break;
            }
            if (pieceMustEnd())
                endPiece();
            // The next piece begins on a line of its own: it is the break.
            if (tag == GUMBO_TAG_BR && pieceMayEnd()) {
                ++m_elements;
                endPiece();
                return std::nullopt;
            }
            const QString name = utf8(gumbo_normalized_tagname(tag));
            bool hasTarget = false;
            const QString start = startTag(node, name, &hasTarget);
            // An image that may show nothing is no image.
            if (tag == GUMBO_TAG_IMG && !hasTarget)
                return std::nullopt;
            m_document.body += start;
            ++m_elements;
            ++m_pieceElements;
            m_pieceShows = true;
            if (isVoid(tag))
                return std::nullopt;
            // A reader drops a line break right after "<pre>"; one that
            // belongs to the text needs another in front of it.
            if (tag == GUMBO_TAG_PRE && startsWithLineBreak(node))
                m_document.body += u'\n';
            ++keptDepth;
            if (tag == GUMBO_TAG_TABLE)
                ++m_tables;
            const QString end = QStringLiteral("</") + name + u'>';
            if (m_limits)
                m_open.push_back({start, end});
            return end;
        };
        const auto leave = [&](const QString &closingTag) {
            if (closingTag == unwrappedTable) {
                --unwrappedTables;
                return;
            }
            if (closingTag.isEmpty())
                return;
            m_document.body += closingTag;
            --keptDepth;
            if (closingTag == QLatin1String("</table>"))
                --m_tables;
            if (m_limits && !m_open.empty())
                m_open.pop_back();
            if (endsBlock(closingTag) && pieceMayEnd())
                endPiece();
        };
        Gumbo::walk(body, QString(), enter, leave);
    }
    static bool startsWithLineBreak(const GumboNode *element)
    {
        const Gumbo::Children children(element);
        return !children.isEmpty() && Gumbo::isText(children.first()) && children.first()->v.text.text[0] == '\n';
    }

    // The start tag with the attributes that stay; hasTarget tells whether a
    // link or image target is among them.
    QString startTag(const GumboNode *node, const QString &name, bool *hasTarget) const
    {
        QString tag = u'<' + name;
        const GumboTag id = node->v.element.tag;
        const GumboVector &attributes = node->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(attributes.data[i]);
            if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE)
                continue;
            const QString attributeName = utf8(attribute->name);
            const std::optional<Reference> kind = allowedAttribute(id, attributeName);
            if (!kind)
                continue;
            QString value = filtered(utf8(attribute->value));
            if (*kind != Reference::None) {
                const std::optional<QString> target = acceptedTarget(value, *kind, m_policy);
                if (!target)
                    continue;
                value = *target;
                *hasTarget = true;
            } else if (attributeName == QLatin1String("style") && !styleLoadsNothing(value)) {
                continue;
            }
            tag += u' ' + attributeName + QStringLiteral("=\"") + HtmlText::escape(value) + u'"';
        }
        return tag + u'>';
    }

    const Policy &m_policy;
    const Mode m_mode;
    const Limits *m_limits;
    Document m_document;
    qsizetype m_elements = 0;
    int m_tables = 0; // tables open
    // With limits: what is shown, and the piece being written.
    Shown m_shown;
    qsizetype m_text = 0;
    std::vector<Open> m_open;
    QString m_pieceReopened;
    qsizetype m_pieceStart = 0;
    qsizetype m_pieceText = 0;
    qsizetype m_pieceElements = 0;
    bool m_pieceShows = false; // it holds an element or text other than blanks
};

Document onePass(QByteArrayView utf8Html, const Policy &policy, TreeWriter::Mode mode)
{
    const Gumbo::Document parsed(utf8Html);
    if (!parsed.root())
        return {};
    return TreeWriter(policy, mode).write(parsed.root());
}

QString joined(const Document &document)
{
    return QStringLiteral("<html><head>") + document.head + QStringLiteral("</head><body>") + document.body
           + QStringLiteral("</body></html>");
}

} // namespace

Document cleanDocument(QByteArrayView utf8Html, const Policy &policy)
{
    Document current = onePass(utf8Html, policy, TreeWriter::Mode::Markup);
    for (int pass = 1; pass < MaxPasses; ++pass) {
        const QByteArray written = joined(current).toUtf8();
        Document again = onePass(written, policy, TreeWriter::Mode::Markup);
        if (again == current)
            return current;
        current = std::move(again);
    }
    // Its text reads back as itself, so this too is cleaned for good.
    return onePass(joined(current).toUtf8(), policy, TreeWriter::Mode::TextOnly);
}

Document cleanDocument(const QString &html, const Policy &policy)
{
    return cleanDocument(QByteArrayView(html.toUtf8()), policy);
}

QString clean(QByteArrayView utf8Html, const Policy &policy)
{
    return joined(cleanDocument(utf8Html, policy));
}

QString clean(const QString &html, const Policy &policy)
{
    return joined(cleanDocument(html, policy));
}

Shown cleanForShowing(QByteArrayView utf8Html, const Policy &policy, const Limits &limits)
{
    const Gumbo::Document parsed(utf8Html);
    if (!parsed.root())
        return {};
    return TreeWriter(policy, TreeWriter::Mode::Markup, &limits).shown(parsed.root());
}

} // namespace HtmlCleaner
