#include "NetIniParser.h"

#include "relay/RelayText.h"

namespace {

bool isComment(const QString &line)
{
    return line.startsWith(u';');
}

// Section lines of the form key=value; the value stops at a second "=".
struct KeyValue
{
    QString key;
    QString value;
};

KeyValue splitAtSeparators(const QString &line, qsizetype firstSeparator)
{
    const qsizetype second = line.indexOf(u'=', firstSeparator + 1);
    const qsizetype valueEnd = second < 0 ? line.size() : second;
    return {line.left(firstSeparator), line.mid(firstSeparator + 1, valueEnd - firstSeparator - 1)};
}

class Parse
{
public:
    explicit Parse(const QString &text)
        : m_lines(NetIniParser::splitLines(text))
    {
        m_result.propertyList.insert(QStringLiteral("version"), QStringLiteral("2.0"));
    }

    NetIniParseResult run()
    {
        qsizetype i = 0;
        while (i < m_lines.size()) {
            const QString &line = m_lines[i];
            if (line == QLatin1String("[HOSTS]") || line == QLatin1String("[PORTS]")
                || line == QLatin1String("[QWEB]")) {
                const QString key = line.mid(1, line.size() - 2);
                i = readSimpleSection(i + 1, key);
                continue;
            }
            if (line == QLatin1String("[ISPS]")) {
                readProfileList(i + 1);
                break; // the profile list ends the scan
            }
            ++i;
        }
        return std::move(m_result);
    }

private:
    bool endsSection(qsizetype i) const { return i >= m_lines.size() || m_lines[i].isEmpty(); }

    // Where line i's first "=" is; -1, with the line logged as refused, when it has none.
    qsizetype separatorOf(qsizetype i)
    {
        const qsizetype separator = m_lines[i].indexOf(u'=');
        if (separator < 0)
            m_result.errors.append(QStringLiteral("error, no '=' separator in ini file at line %1").arg(i));
        return separator;
    }

    // Returns the index of the line after the section's closing empty line.
    qsizetype readSimpleSection(qsizetype i, const QString &key)
    {
        QVariantMap values;
        for (; !endsSection(i); ++i) {
            const QString &line = m_lines[i];
            if (isComment(line))
                continue;
            const qsizetype separator = separatorOf(i);
            if (separator < 0)
                continue;
            const KeyValue pair = splitAtSeparators(line, separator);
            values.insert(pair.key, pair.value);
        }
        m_result.propertyList.insert(key, values);
        return i + 1;
    }

    void readProfileList(qsizetype i)
    {
        QVariantList profiles;
        for (; !endsSection(i); ++i) {
            const QString &line = m_lines[i];
            if (isComment(line))
                continue;
            const qsizetype separator = separatorOf(i);
            if (separator < 0)
                continue;
            const KeyValue pair = splitAtSeparators(line, separator);
            // The profile number as the phone platform reads one.
            const int index = RelayText::leadingInt(pair.key);
            QVariantMap entries;
            if (!readProfileSection(i + 1, pair.value, entries))
                continue;
            entries.insert(QStringLiteral("index"), index);
            profiles.append(QVariantMap{{QStringLiteral("index"), index},
                                        {QStringLiteral("name"), pair.value},
                                        {QStringLiteral("entries"), entries}});
        }
        m_result.propertyList.insert(QStringLiteral("ISPS"), profiles);
    }

    // Reads the section of the profile `name` found at or after line `from`;
    // false when there is none or it names no device kind we can drive.
    bool readProfileSection(qsizetype from, const QString &name, QVariantMap &entries)
    {
        const QString header = u'[' + name + u']';
        qsizetype i = from;
        while (i < m_lines.size() && (isComment(m_lines[i]) || !m_lines[i].contains(header)))
            ++i;
        if (i >= m_lines.size())
            return false;

        bool qualifies = false;
        for (++i; !endsSection(i) && !m_lines[i].startsWith(u'['); ++i) {
            const QString &line = m_lines[i];
            if (isComment(line))
                continue;
            const qsizetype separator = separatorOf(i);
            if (separator < 0)
                continue;
            // Profile values keep every further "=" (chat scripts hold them).
            entries.insert(line.left(separator), line.mid(separator + 1));
            qualifies = qualifies || namesDeviceKind(line);
        }
        return qualifies;
    }

    static bool namesDeviceKind(const QString &line)
    {
        if (!line.contains(QLatin1String("ipproto")))
            return false;
        for (const char *kind : {"=at", "=apx", "=network", "=jvx", "=kestrel"})
            if (line.contains(QLatin1String(kind)))
                return true;
        return false;
    }

    const QStringList m_lines;
    NetIniParseResult m_result;
};

} // namespace

bool NetIniParseResult::isUsable() const
{
    return !profiles().isEmpty() && !hosts().isEmpty() && !ports().isEmpty();
}

QStringList NetIniParser::splitLines(const QString &text)
{
    if (text.contains(QLatin1String("\r\n")))
        return text.split(QLatin1String("\r\n"));
    if (text.contains(u'\n'))
        return text.split(u'\n');
    return text.split(u'\r');
}

NetIniParseResult NetIniParser::parse(const QString &text)
{
    return Parse(text).run();
}
