#include "HtmlText.h"

#include "Gumbo.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace HtmlText {

namespace {

struct Entity
{
    char32_t codePoint;
    const char *name;
};

// The 252 character entities of HTML 4.01 (Latin-1, symbols and Greek,
// special characters), sorted by code point.
constexpr Entity Entities[] = {
    {34, "quot"}, {38, "amp"}, {60, "lt"}, {62, "gt"},
    {160, "nbsp"}, {161, "iexcl"}, {162, "cent"}, {163, "pound"}, {164, "curren"}, {165, "yen"},
    {166, "brvbar"}, {167, "sect"}, {168, "uml"}, {169, "copy"}, {170, "ordf"}, {171, "laquo"},
    {172, "not"}, {173, "shy"}, {174, "reg"}, {175, "macr"}, {176, "deg"}, {177, "plusmn"},
    {178, "sup2"}, {179, "sup3"}, {180, "acute"}, {181, "micro"}, {182, "para"}, {183, "middot"},
    {184, "cedil"}, {185, "sup1"}, {186, "ordm"}, {187, "raquo"}, {188, "frac14"}, {189, "frac12"},
    {190, "frac34"}, {191, "iquest"}, {192, "Agrave"}, {193, "Aacute"}, {194, "Acirc"}, {195, "Atilde"},
    {196, "Auml"}, {197, "Aring"}, {198, "AElig"}, {199, "Ccedil"}, {200, "Egrave"}, {201, "Eacute"},
    {202, "Ecirc"}, {203, "Euml"}, {204, "Igrave"}, {205, "Iacute"}, {206, "Icirc"}, {207, "Iuml"},
    {208, "ETH"}, {209, "Ntilde"}, {210, "Ograve"}, {211, "Oacute"}, {212, "Ocirc"}, {213, "Otilde"},
    {214, "Ouml"}, {215, "times"}, {216, "Oslash"}, {217, "Ugrave"}, {218, "Uacute"}, {219, "Ucirc"},
    {220, "Uuml"}, {221, "Yacute"}, {222, "THORN"}, {223, "szlig"}, {224, "agrave"}, {225, "aacute"},
    {226, "acirc"}, {227, "atilde"}, {228, "auml"}, {229, "aring"}, {230, "aelig"}, {231, "ccedil"},
    {232, "egrave"}, {233, "eacute"}, {234, "ecirc"}, {235, "euml"}, {236, "igrave"}, {237, "iacute"},
    {238, "icirc"}, {239, "iuml"}, {240, "eth"}, {241, "ntilde"}, {242, "ograve"}, {243, "oacute"},
    {244, "ocirc"}, {245, "otilde"}, {246, "ouml"}, {247, "divide"}, {248, "oslash"}, {249, "ugrave"},
    {250, "uacute"}, {251, "ucirc"}, {252, "uuml"}, {253, "yacute"}, {254, "thorn"}, {255, "yuml"},
    {338, "OElig"}, {339, "oelig"}, {352, "Scaron"}, {353, "scaron"}, {376, "Yuml"}, {402, "fnof"},
    {710, "circ"}, {732, "tilde"},
    {913, "Alpha"}, {914, "Beta"}, {915, "Gamma"}, {916, "Delta"}, {917, "Epsilon"}, {918, "Zeta"},
    {919, "Eta"}, {920, "Theta"}, {921, "Iota"}, {922, "Kappa"}, {923, "Lambda"}, {924, "Mu"},
    {925, "Nu"}, {926, "Xi"}, {927, "Omicron"}, {928, "Pi"}, {929, "Rho"}, {931, "Sigma"},
    {932, "Tau"}, {933, "Upsilon"}, {934, "Phi"}, {935, "Chi"}, {936, "Psi"}, {937, "Omega"},
    {945, "alpha"}, {946, "beta"}, {947, "gamma"}, {948, "delta"}, {949, "epsilon"}, {950, "zeta"},
    {951, "eta"}, {952, "theta"}, {953, "iota"}, {954, "kappa"}, {955, "lambda"}, {956, "mu"},
    {957, "nu"}, {958, "xi"}, {959, "omicron"}, {960, "pi"}, {961, "rho"}, {962, "sigmaf"},
    {963, "sigma"}, {964, "tau"}, {965, "upsilon"}, {966, "phi"}, {967, "chi"}, {968, "psi"},
    {969, "omega"}, {977, "thetasym"}, {978, "upsih"}, {982, "piv"},
    {8194, "ensp"}, {8195, "emsp"}, {8201, "thinsp"}, {8204, "zwnj"}, {8205, "zwj"}, {8206, "lrm"},
    {8207, "rlm"}, {8211, "ndash"}, {8212, "mdash"}, {8216, "lsquo"}, {8217, "rsquo"}, {8218, "sbquo"},
    {8220, "ldquo"}, {8221, "rdquo"}, {8222, "bdquo"}, {8224, "dagger"}, {8225, "Dagger"}, {8226, "bull"},
    {8230, "hellip"}, {8240, "permil"}, {8242, "prime"}, {8243, "Prime"}, {8249, "lsaquo"}, {8250, "rsaquo"},
    {8254, "oline"}, {8260, "frasl"}, {8364, "euro"}, {8465, "image"}, {8472, "weierp"}, {8476, "real"},
    {8482, "trade"}, {8501, "alefsym"}, {8592, "larr"}, {8593, "uarr"}, {8594, "rarr"}, {8595, "darr"},
    {8596, "harr"}, {8629, "crarr"}, {8656, "lArr"}, {8657, "uArr"}, {8658, "rArr"}, {8659, "dArr"},
    {8660, "hArr"}, {8704, "forall"}, {8706, "part"}, {8707, "exist"}, {8709, "empty"}, {8711, "nabla"},
    {8712, "isin"}, {8713, "notin"}, {8715, "ni"}, {8719, "prod"}, {8721, "sum"}, {8722, "minus"},
    {8727, "lowast"}, {8730, "radic"}, {8733, "prop"}, {8734, "infin"}, {8736, "ang"}, {8743, "and"},
    {8744, "or"}, {8745, "cap"}, {8746, "cup"}, {8747, "int"}, {8756, "there4"}, {8764, "sim"},
    {8773, "cong"}, {8776, "asymp"}, {8800, "ne"}, {8801, "equiv"}, {8804, "le"}, {8805, "ge"},
    {8834, "sub"}, {8835, "sup"}, {8836, "nsub"}, {8838, "sube"}, {8839, "supe"}, {8853, "oplus"},
    {8855, "otimes"}, {8869, "perp"}, {8901, "sdot"}, {8968, "lceil"}, {8969, "rceil"}, {8970, "lfloor"},
    {8971, "rfloor"}, {9001, "lang"}, {9002, "rang"}, {9674, "loz"}, {9824, "spades"}, {9827, "clubs"},
    {9829, "hearts"}, {9830, "diams"},
};

static_assert(std::size(Entities) == 252, "HTML 4.01 defines 252 character entities");
static_assert(std::is_sorted(std::begin(Entities), std::end(Entities),
                             [](const Entity &a, const Entity &b) { return a.codePoint < b.codePoint; }),
              "entityName searches the table by code point");

} // namespace

const char *entityName(char32_t codePoint)
{
    const auto found = std::lower_bound(std::begin(Entities), std::end(Entities), codePoint,
                                        [](const Entity &entity, char32_t cp) { return entity.codePoint < cp; });
    if (found == std::end(Entities) || found->codePoint != codePoint)
        return nullptr;
    return found->name;
}

namespace {

// Printable ASCII and the control characters stay as they are: by far the
// most common characters, so they are copied in runs without a table search.
bool needsNoReference(char16_t unit)
{
    return unit < 128 && unit != u'"' && unit != u'&' && unit != u'<' && unit != u'>';
}

} // namespace

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const auto *const units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype runStart = i;
        while (i < size && needsNoReference(units[i]))
            ++i;
        out.append(QStringView(units + runStart, i - runStart));
        if (i == size)
            break;
        // A broken surrogate stands for U+FFFD, as in a conversion to UCS-4.
        char32_t codePoint = units[i++];
        if (QChar::isHighSurrogate(codePoint) && i < size && QChar::isLowSurrogate(units[i]))
            codePoint = QChar::surrogateToUcs4(char16_t(codePoint), units[i++]);
        else if (QChar::isSurrogate(codePoint))
            codePoint = QChar::ReplacementCharacter;
        if (const char *name = entityName(codePoint)) {
            out += u'&';
            out += QLatin1StringView(name);
        } else {
            out += QLatin1StringView("&#");
            out += QString::number(quint32(codePoint));
        }
        out += u';';
    }
    return out;
}

namespace {

// What an element contributes to the text.
enum class Role {
    Inline,       // its content, running on in the line
    Hidden,       // nothing: scripts, style sheets, the head, inert templates
    Block,        // its content in a block of its own
    Preformatted, // a block whose blanks and line breaks all stay
    Table,
    Cell,         // one block of a table (a cell or the caption)
    LineBreak,
    Rule,         // an empty block of its own
    Object        // takes room in the line but has no text
};

Role roleOf(const GumboElement &element)
{
    switch (element.tag) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_IFRAME:
        return Role::Hidden;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY: case GUMBO_TAG_CENTER: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP: case GUMBO_TAG_HTML: case GUMBO_TAG_LEGEND: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
        return Role::Block;
    case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT:
        return Role::Preformatted;
    case GUMBO_TAG_TABLE:
        return Role::Table;
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_CAPTION:
        return Role::Cell;
    case GUMBO_TAG_BR:
        return Role::LineBreak;
    case GUMBO_TAG_HR:
        return Role::Rule;
    case GUMBO_TAG_IMG:
        return Role::Object;
    default:
        return Role::Inline;
    }
}

// Lays text out in blocks the way the rich-text engine does, so that the
// text reads as the page shows: a block element begins a block unless the
// current one is still empty, what follows the end of a block element goes
// into a new block, and runs of blanks outside preformatted text become one
// space, none at the start of a line. Blanks at the end of a line show
// nothing and are left out.
class PlainTextWriter
{
public:
    explicit PlainTextWriter(qsizetype capacity) { m_text.reserve(capacity); }

    QString finished()
    {
        dropTrailingBlanks();
        return m_text;
    }

    void beginBlock()
    {
        if (!m_freshBlock) {
            newLine();
            m_freshBlock = true;
        }
        m_blockEnded = false;
        m_endsInPreformattedBreak = false;
    }

    void endBlock() { m_blockEnded = true; }

    void lineBreak()
    {
        beginContent();
        newLine();
    }

    void rule()
    {
        beginBlock();
        m_freshBlock = false;
        m_blockEnded = true;
    }

    // Right after a block an image still belongs to that block's line; what
    // follows it begins a new one all the same.
    void object()
    {
        if (m_blockEnded && !m_freshBlock)
            return;
        beginContent();
        m_trailingBlanks = -1;
        m_dropBlank = false;
    }

    // A table's cells (and caption) are blocks of their own, framed by line
    // breaks; a table without cells shows nothing.
    void beginTable() { m_cellCounts.push_back(0); }

    void beginCell()
    {
        if (m_cellCounts.empty()) {
            beginBlock();
            return;
        }
        ++m_cellCounts.back();
        newLine();
        m_freshBlock = true;
        m_blockEnded = false;
    }

    void endTable()
    {
        if (m_cellCounts.empty())
            return;
        const int cells = m_cellCounts.back();
        m_cellCounts.pop_back();
        if (cells == 0)
            return;
        // The line after the table is one block with the last cell: a block
        // element uses it if that cell had nothing in it.
        newLine();
        m_blockEnded = false;
    }

    // Text as the parser hands it over: UTF-8. Runs of visible ASCII, most of
    // any text, are copied whole.
    void text(std::string_view utf8, bool preformatted)
    {
        size_t at = 0;
        while (at < utf8.size()) {
            const auto byte = static_cast<unsigned char>(utf8[at]);
            if (byte >= 0x80) {
                character(decodeUtf8(utf8, &at), preformatted);
            } else if (isAsciiBlank(byte)) {
                character(byte, preformatted);
                ++at;
            } else {
                const size_t start = at;
                while (at < utf8.size() && static_cast<unsigned char>(utf8[at]) < 0x80
                       && !isAsciiBlank(static_cast<unsigned char>(utf8[at])))
                    ++at;
                beginVisible();
                m_text.append(QLatin1StringView(utf8.data() + start, qsizetype(at - start)));
            }
        }
    }

    // The line break that ends preformatted text ends no line of it.
    void endPreformatted()
    {
        if (m_endsInPreformattedBreak)
            m_text.chop(1);
        m_endsInPreformattedBreak = false;
        endBlock();
    }

private:
    static bool isAsciiBlank(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

    // One code point; the parser writes valid UTF-8, anything else reads as U+FFFD.
    static char32_t decodeUtf8(std::string_view utf8, size_t *at)
    {
        const auto lead = static_cast<unsigned char>(utf8[*at]);
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t codePoint = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        if (length == 1 || *at + length > utf8.size()) {
            ++*at;
            return QChar::ReplacementCharacter;
        }
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[*at + i]);
            if ((next & 0xC0) != 0x80) {
                ++*at;
                return QChar::ReplacementCharacter;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        *at += length;
        return codePoint;
    }

    void character(char32_t c, bool preformatted)
    {
        if (c == QChar::Nbsp) {
            beginContent();
            appendBlank(u' ');
            m_dropBlank = false;
        } else if (c == QChar::ParagraphSeparator) {
            lineBreak();
        } else if (preformatted) {
            preformattedCharacter(c);
        } else if (QChar::isSpace(c)) {
            if (m_dropBlank || m_blockEnded)
                return;
            appendBlank(u' ');
            m_dropBlank = true;
        } else {
            beginVisible();
            m_text.append(QChar::fromUcs4(c));
        }
    }

    void preformattedCharacter(char32_t c)
    {
        if (c == u'\r')
            return;
        beginContent();
        if (c == u'\n') {
            newLine();
            m_endsInPreformattedBreak = true;
        } else if (QChar::isSpace(c)) {
            appendBlank(c);
        } else {
            beginVisible();
            m_text.append(QChar::fromUcs4(c));
        }
    }

    void beginContent()
    {
        if (m_blockEnded && !m_freshBlock)
            newLine();
        m_blockEnded = false;
        m_freshBlock = false;
        m_endsInPreformattedBreak = false;
    }

    // Blanks before it stay.
    void beginVisible()
    {
        beginContent();
        m_trailingBlanks = -1;
        m_dropBlank = false;
    }

    void appendBlank(char32_t blank)
    {
        if (m_trailingBlanks < 0)
            m_trailingBlanks = m_text.size();
        m_text.append(QChar::fromUcs4(blank));
    }

    void dropTrailingBlanks()
    {
        if (m_trailingBlanks >= 0)
            m_text.truncate(m_trailingBlanks);
        m_trailingBlanks = -1;
    }

    void newLine()
    {
        dropTrailingBlanks();
        m_text += u'\n';
        m_dropBlank = true;
        m_endsInPreformattedBreak = false;
    }

    QString m_text;
    qsizetype m_trailingBlanks = -1; // where the blanks at the end of the text begin; they go if the line ends
    bool m_freshBlock = true;        // a block element's block with nothing in it yet: the next one uses it
    bool m_blockEnded = false;       // what comes next begins a new block
    bool m_dropBlank = true;         // at the start of a line or after a blank
    bool m_endsInPreformattedBreak = false;
    std::vector<int> m_cellCounts;   // per open table
};

// Each open element's state is its role.
void writeTree(const GumboNode *root, PlainTextWriter &writer)
{
    int preformatted = 0;
    const auto enter = [&](const GumboNode *node) -> std::optional<Role> {
        if (Gumbo::isText(node) || node->type == GUMBO_NODE_CDATA) {
            writer.text(node->v.text.text, preformatted > 0);
            return std::nullopt;
        }
        if (node->type != GUMBO_NODE_ELEMENT)
            return std::nullopt; // comments and the inert content of templates
        const Role role = roleOf(node->v.element);
        switch (role) {
        case Role::Hidden: return std::nullopt;
        case Role::LineBreak: writer.lineBreak(); return std::nullopt;
        case Role::Rule: writer.rule(); return std::nullopt;
        case Role::Object: writer.object(); return std::nullopt;
        case Role::Block: writer.beginBlock(); break;
        case Role::Preformatted: ++preformatted; writer.beginBlock(); break;
        case Role::Table: writer.beginTable(); break;
        case Role::Cell: writer.beginCell(); break;
        case Role::Inline: break;
        }
        return role;
    };
    const auto leave = [&](Role role) {
        switch (role) {
        case Role::Block: case Role::Cell: writer.endBlock(); break;
        case Role::Preformatted: --preformatted; writer.endPreformatted(); break;
        case Role::Table: writer.endTable(); break;
        default: break;
        }
    };
    Gumbo::walk(root, roleOf(root->v.element), enter, leave);
}

} // namespace

QString toPlainText(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    const Gumbo::Document parsed(utf8);
    PlainTextWriter writer(html.size());
    if (parsed.root())
        writeTree(parsed.root(), writer);
    return writer.finished();
}

} // namespace HtmlText
