/*
 * Reads a strings table with a small scanner. Scanner keeps a position in the text it refers to,
 * skipping blanks and comments and reading quoted texts. parse() repeats key, "=", value, ";"
 * until the text ends, and the first fault stops it with the line where it was found. The
 * constructor finds the resource through the Bundle, decodes it strictly as UTF-8 and keeps the
 * table, or keeps nothing and logs.
 */
#include "StringsTable.h"

#include "Bundle.h"

#include <QDebug>
#include <QFile>
#include <QStringDecoder>

namespace {

class Scanner
{
public:
    explicit Scanner(const QString &text) : m_text(text) {}

    // Skips blanks and comments; false on a comment that never ends.
    bool skipSpace()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isSpace()) {
                ++m_pos;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("/*")) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0)
                    return fail(QStringLiteral("a comment is not closed"));
                m_pos = end + 2;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("//")) {
                const qsizetype end = m_text.indexOf(u'\n', m_pos);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                return true;
            }
        }
        return true;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    bool expect(QChar wanted)
    {
        if (!skipSpace())
            return false;
        if (atEnd() || m_text[m_pos] != wanted)
            return fail(QStringLiteral("'%1' expected").arg(wanted));
        ++m_pos;
        return true;
    }

    std::optional<QString> quoted()
    {
        if (!expect(u'"'))
            return std::nullopt;
        QString result;
        while (m_pos < m_text.size()) {
            // Escapes: \n, \t and \r become their control characters; a backslash before anything
            // else keeps only that character, so \" gives a quote and \q gives q.
            const QChar c = m_text[m_pos++];
            if (c == u'"')
                return result;
            if (c != u'\\') {
                result += c;
                continue;
            }
            // A backslash as the last character leaves the text unclosed.
            if (m_pos >= m_text.size())
                break;
            const QChar escaped = m_text[m_pos++];
            switch (escaped.unicode()) {
            case 'n': result += u'\n'; break;
            case 't': result += u'\t'; break;
            case 'r': result += u'\r'; break;
            default: result += escaped; break;
            }
        }
        fail(QStringLiteral("a text is not closed"));
        return std::nullopt;
    }

    bool fail(const QString &what)
    {
        const int line = int(QStringView(m_text).left(std::min(m_pos, m_text.size())).count(u'\n')) + 1;
        m_error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    }

    QString error() const { return m_error; }

private:
    // Refers to the caller's text, which must outlive the scanner.
    const QString &m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

} // namespace

std::optional<QHash<QString, QString>> StringsTable::parse(const QString &text, QString *error)
{
    Scanner scanner(text);
    QHash<QString, QString> texts;
    auto failed = [&]() -> std::optional<QHash<QString, QString>> {
        if (error)
            *error = scanner.error();
        return std::nullopt;
    };
    while (true) {
        if (!scanner.skipSpace())
            return failed();
        if (scanner.atEnd())
            return texts;
        const auto key = scanner.quoted();
        if (!key || !scanner.expect(u'='))
            return failed();
        const auto value = scanner.quoted();
        if (!value || !scanner.expect(u';'))
            return failed();
        // A key that comes again replaces the earlier text, so the last one wins.
        texts.insert(*key, *value);
    }
}

StringsTable::StringsTable(const Bundle &bundle, const QString &table)
{
    const QString path = bundle.pathForResource(table, QStringLiteral("strings"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "no strings table" << table;
        return;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(file.readAll());
    QString error;
    // A decoding error skips parsing and leaves error empty, which the log then reports as not
    // UTF-8.
    const auto texts = utf8.hasError() ? std::nullopt : parse(text, &error);
    if (!texts) {
        qWarning().noquote() << "the strings table" << path << "cannot be read:"
                             << (error.isEmpty() ? QStringLiteral("not UTF-8") : error);
        return;
    }
    m_texts = *texts;
}

QString StringsTable::value(const QString &key) const
{
    // Example: with no entry for "Cancel", value("Cancel") returns "Cancel".
    return m_texts.value(key, key);
}

QString StringsTable::lookup(const Bundle &bundle, const QString &table, const QString &key)
{
    // Reads and parses the whole table for each lookup.
    return StringsTable(bundle, table).value(key);
}
