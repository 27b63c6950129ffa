#include "Gumbo.h"

#include <QByteArray>

#include <string>
#include <string_view>
#include <vector>

namespace Gumbo {

namespace {

// The parser checks the elements open at every tag, so its time grows with
// their number times the number of tags: 100,000 nested elements hold it for
// a minute. Markup beyond this many open elements is read as text.
constexpr size_t MaxOpenElements = 256;

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (const std::string_view candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// Elements that never hold others, and those the parser closes by itself when
// a sibling begins: neither adds to the elements open at once.
bool opensNothing(std::string_view name)
{
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "keygen", "link", "meta",
                          "param", "source", "track", "wbr", "p", "li", "dd", "dt", "option", "optgroup", "tr",
                          "td", "th", "tbody", "thead", "tfoot", "rb", "rt", "rp"});
}

// Formatting elements stay on the parser's list until their own end tag
// comes, whatever closes around them, and are opened again after it.
bool isFormatting(std::string_view name)
{
    return isOneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt",
                          "u"});
}

// Elements whose content is text up to their own end tag.
bool holdsRawText(std::string_view name)
{
    return isOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes",
                          "plaintext"});
}

// Elements that begin a line of their own, as text reads them.
bool breaksLine(std::string_view name)
{
    return isOneOf(name, {"p", "div", "br", "li", "tr", "table", "ul", "ol", "dl", "dt", "dd", "blockquote", "pre",
                          "hr", "h1", "h2", "h3", "h4", "h5", "h6", "section", "article", "header", "footer",
                          "address", "center"});
}

// One piece of markup as the scan meets it.
struct Token
{
    enum Kind { Text, StartTag, EndTag, Other } kind = Text;
    size_t begin = 0;
    size_t end = 0;       // one past its last character
    std::string name;     // of a tag, in lower case
    bool selfClosing = false;
};

// A linear scan of markup into text, tags and the rest (comments,
// declarations, the content of raw-text elements), close enough to how the
// parser reads it to count the elements it keeps open.
class Scanner
{
public:
    explicit Scanner(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_at >= m_text.size(); }

    Token next()
    {
        Token token;
        token.begin = m_at;
        if (!m_rawTextEnd.empty()) {
            skipRawText();
            token.kind = Token::Other;
        } else if (m_text[m_at] != '<' || m_at + 1 >= m_text.size()) {
            const size_t open = m_text.find('<', m_at + 1);
            m_at = open == std::string_view::npos ? m_text.size() : open;
        } else if (isAsciiLetter(m_text[m_at + 1])) {
            readTag(token, m_at + 1);
            token.kind = Token::StartTag;
            if (holdsRawText(token.name) && !token.selfClosing)
                m_rawTextEnd = "</" + token.name;
        } else if (m_text[m_at + 1] == '/' && m_at + 2 < m_text.size() && isAsciiLetter(m_text[m_at + 2])) {
            readTag(token, m_at + 2);
            token.kind = Token::EndTag;
        } else if (m_text.substr(m_at, 4) == "<!--") {
            const size_t close = m_text.find("-->", m_at + 4);
            m_at = close == std::string_view::npos ? m_text.size() : close + 3;
            token.kind = Token::Other;
        } else if (m_text[m_at + 1] == '!' || m_text[m_at + 1] == '?' || m_text[m_at + 1] == '/') {
            const size_t close = m_text.find('>', m_at);
            m_at = close == std::string_view::npos ? m_text.size() : close + 1;
            token.kind = Token::Other;
        } else {
            ++m_at; // a "<" that begins nothing is text
        }
        token.end = m_at;
        return token;
    }

private:
    void readTag(Token &token, size_t nameStart)
    {
        size_t at = nameStart;
        while (at < m_text.size() && m_text[at] != '>' && m_text[at] != '/' && !isBlank(m_text[at]))
            token.name += lower(m_text[at++]);
        // Attribute values in quotes may hold ">".
        char quote = 0;
        bool afterEquals = false;
        for (; at < m_text.size(); ++at) {
            const char c = m_text[at];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (afterEquals && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == '>') {
                token.selfClosing = at > nameStart && m_text[at - 1] == '/';
                m_at = at + 1;
                return;
            }
            if (!isBlank(c))
                afterEquals = c == '=';
        }
        m_at = m_text.size();
    }

    void skipRawText()
    {
        size_t at = m_at;
        while (true) {
            const size_t candidate = m_text.find("</", at);
            if (candidate == std::string_view::npos) {
                m_at = m_text.size();
                break;
            }
            bool matches = candidate + m_rawTextEnd.size() <= m_text.size();
            for (size_t i = 0; matches && i < m_rawTextEnd.size(); ++i)
                matches = lower(m_text[candidate + i]) == m_rawTextEnd[i];
            if (matches) {
                m_at = candidate;
                break;
            }
            at = candidate + 2;
        }
        m_rawTextEnd.clear();
    }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

    std::string_view m_text;
    size_t m_at = 0;
    std::string m_rawTextEnd; // "</name" while inside a raw-text element
};

// The elements the parser keeps open, as far as a scan can tell; never
// fewer than it keeps.
class OpenElements
{
public:
    size_t count() const { return m_open.size() + m_formattingLeftOpen; }

    void start(const std::string &name)
    {
        if (!opensNothing(name))
            m_open.push_back(name);
    }

    void end(const std::string &name)
    {
        for (size_t i = m_open.size(); i-- > 0;) {
            if (m_open[i] != name)
                continue;
            for (size_t above = i + 1; above < m_open.size(); ++above) {
                if (isFormatting(m_open[above]))
                    ++m_formattingLeftOpen;
            }
            m_open.resize(i);
            return;
        }
        if (isFormatting(name) && m_formattingLeftOpen > 0)
            --m_formattingLeftOpen;
    }

private:
    std::vector<std::string> m_open;
    size_t m_formattingLeftOpen = 0;
};

// The markup from `from` on as text: tags, comments and the content of
// raw-text elements go; elements that begin a line leave a line break where
// text came before them.
QByteArray asText(std::string_view markup, Scanner &scanner)
{
    QByteArray text;
    bool textSinceBreak = false;
    while (!scanner.atEnd()) {
        const Token token = scanner.next();
        if (token.kind == Token::Text) {
            text.append(markup.data() + token.begin, qsizetype(token.end - token.begin));
            textSinceBreak = true;
        } else if ((token.kind == Token::StartTag || token.kind == Token::EndTag) && textSinceBreak
                   && breaksLine(token.name)) {
            text.append("<br>");
            textSinceBreak = false;
        }
    }
    return text;
}

// The markup as the parser gets it: as written, unless it opens more elements
// at once than the parser can take; then from there on as text.
std::optional<QByteArray> withBoundedNesting(QByteArrayView utf8)
{
    const std::string_view markup(utf8.data(), size_t(utf8.size()));
    Scanner scanner(markup);
    OpenElements open;
    while (!scanner.atEnd()) {
        const Token token = scanner.next();
        if (token.kind == Token::StartTag) {
            if (!token.selfClosing)
                open.start(token.name);
            if (open.count() > MaxOpenElements) {
                Scanner rest(markup.substr(token.begin));
                return QByteArray(utf8.data(), qsizetype(token.begin)) + asText(markup.substr(token.begin), rest);
            }
        } else if (token.kind == Token::EndTag) {
            open.end(token.name);
        }
    }
    return std::nullopt;
}

} // namespace

Document::Document(QByteArrayView utf8)
{
    if (std::optional<QByteArray> bounded = withBoundedNesting(utf8)) {
        m_bounded = std::move(*bounded);
        utf8 = m_bounded;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // the errors are of no use here; keeping them costs memory
    m_output.reset(gumbo_parse_with_options(&options, utf8.data(), size_t(utf8.size())));
}

void Document::Deleter::operator()(GumboOutput *output) const
{
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

} // namespace Gumbo
