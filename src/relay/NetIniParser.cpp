#include "NetIniParser.h"

#include "relay/RelayText.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <vector>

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

// Finds, in one line, every name of a given set that the line holds in
// brackets ("[" + name + "]" anywhere in it). All names are searched at once
// (Aho-Corasick), so a file with many profiles is read once, not once per
// profile.
class BracketedNames
{
public:
    explicit BracketedNames(const QStringList &names)
    {
        qsizetype characters = 1;
        for (const QString &name : names)
            characters += name.size() + 2;
        m_nodes.reserve(size_t(characters));
        m_edges.reserve(characters);
        m_nodes.push_back({});
        for (qsizetype id = 0; id < names.size(); ++id)
            add(u'[' + names[id] + u']', int(id));
        link();
    }

    // Calls found(id) for every name in brackets in line; a name found twice
    // in the line is reported twice.
    template<typename F>
    void search(const QString &line, F &&found) const
    {
        int state = 0;
        for (const QChar c : line) {
            int next = child(state, c.unicode());
            while (next < 0 && state != 0) {
                state = m_nodes[size_t(state)].fail;
                next = child(state, c.unicode());
            }
            state = std::max(next, 0);
            for (int n = state; n > 0; n = m_nodes[size_t(n)].nextMatch)
                if (m_nodes[size_t(n)].name >= 0)
                    found(m_nodes[size_t(n)].name);
        }
    }

private:
    struct Node
    {
        int fail = 0;
        int nextMatch = 0; // the nearest node on the fail chain that ends a name; 0: none
        int name = -1;     // the name ending here
        int firstChild = -1;
        int nextSibling = -1;
        char16_t c = 0; // the character that leads here
    };

    static quint64 key(int node, char16_t c) { return (quint64(quint32(node)) << 16) | c; }
    int child(int node, char16_t c) const { return m_edges.value(key(node, c), -1); }

    void add(const QString &pattern, int id)
    {
        int node = 0;
        for (const QChar c : pattern) {
            int next = child(node, c.unicode());
            if (next < 0) {
                next = int(m_nodes.size());
                Node added;
                added.c = c.unicode();
                added.nextSibling = m_nodes[size_t(node)].firstChild;
                m_nodes.push_back(added);
                m_nodes[size_t(node)].firstChild = next;
                m_edges.insert(key(node, c.unicode()), next);
            }
            node = next;
        }
        m_nodes[size_t(node)].name = id;
    }

    // Breadth first, so that every node's fail target is done before it.
    void link()
    {
        std::deque<int> queue;
        for (int next = m_nodes[0].firstChild; next >= 0; next = m_nodes[size_t(next)].nextSibling)
            queue.push_back(next);
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop_front();
            for (int next = m_nodes[size_t(node)].firstChild; next >= 0; next = m_nodes[size_t(next)].nextSibling) {
                const char16_t c = m_nodes[size_t(next)].c;
                int fail = m_nodes[size_t(node)].fail;
                while (child(fail, c) < 0 && fail != 0)
                    fail = m_nodes[size_t(fail)].fail;
                const int target = child(fail, c);
                Node &n = m_nodes[size_t(next)];
                n.fail = target >= 0 && target != next ? target : 0;
                const Node &f = m_nodes[size_t(n.fail)];
                n.nextMatch = f.name >= 0 ? n.fail : f.nextMatch;
                queue.push_back(next);
            }
        }
    }

    std::vector<Node> m_nodes;
    QHash<quint64, int> m_edges;
};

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
    // One line of the profile list.
    struct ListEntry
    {
        qsizetype line = 0;
        qsizetype separator = -1; // -1: the line has no "="
        QString name;
        qsizetype sectionHeader = -1; // the line that starts its section; -1: none
    };

    // A profile section as read once, however many list entries name it.
    struct Section
    {
        QVariantMap entries;
        bool qualifies = false;
    };

    bool endsSection(qsizetype i) const { return i >= m_lines.size() || m_lines[i].isEmpty(); }

    // Where line i's first "=" is; -1, with the line logged as refused, when it
    // has none. A line read both as a list entry and inside a section is logged once.
    qsizetype separatorOf(qsizetype i)
    {
        const qsizetype separator = m_lines[i].indexOf(u'=');
        if (separator < 0 && !m_refusedLines.contains(i)) {
            m_refusedLines.insert(i);
            m_result.errors.append(QStringLiteral("error, no '=' separator in ini file at line %1").arg(i));
        }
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
        QList<ListEntry> list;
        for (; !endsSection(i); ++i) {
            if (isComment(m_lines[i]))
                continue;
            const qsizetype separator = m_lines[i].indexOf(u'=');
            list.append({i, separator, separator < 0 ? QString() : splitAtSeparators(m_lines[i], separator).value});
        }
        findSectionHeaders(list);

        QVariantList profiles;
        qsizetype values = 0;
        for (const ListEntry &entry : std::as_const(list)) {
            if (separatorOf(entry.line) < 0 || entry.sectionHeader < 0)
                continue;
            const Section &section = sectionAt(entry.sectionHeader);
            if (!section.qualifies)
                continue;
            // Many list lines may name one long section; what they add up
            // to is bounded, so that a small file cannot fill memory.
            values += section.entries.size() + 1;
            if (values > NetIniParser::maxProfileValues) {
                m_result.errors.append(QStringLiteral("error, more than %1 profile values in ini file")
                                           .arg(NetIniParser::maxProfileValues));
                m_result.tooLarge = true;
                break;
            }
            // The profile number as the phone platform reads one.
            const int index = RelayText::leadingInt(splitAtSeparators(m_lines[entry.line], entry.separator).key);
            QVariantMap entries = section.entries;
            entries.insert(QStringLiteral("index"), index);
            profiles.append(QVariantMap{{QStringLiteral("index"), index},
                                        {QStringLiteral("name"), entry.name},
                                        {QStringLiteral("entries"), entries}});
        }
        m_result.propertyList.insert(QStringLiteral("ISPS"), profiles);
    }

    // A profile's section starts at the first line after its list line that
    // is no comment and holds "[" + name + "]" anywhere. One pass over the
    // lines from the list on finds them for every profile at once.
    void findSectionHeaders(QList<ListEntry> &list)
    {
        if (list.isEmpty())
            return;
        QHash<QString, int> ids;
        QStringList names;
        for (const ListEntry &entry : std::as_const(list))
            if (entry.separator >= 0 && !ids.contains(entry.name)) {
                ids.insert(entry.name, int(names.size()));
                names.append(entry.name);
            }
        const BracketedNames finder(names);
        // The list entries still looking for their section, by name id.
        std::vector<std::vector<qsizetype>> waiting(size_t(names.size()));
        qsizetype next = 0; // the next list entry to start looking
        for (qsizetype i = list.first().line + 1; i < m_lines.size(); ++i) {
            for (; next < list.size() && list[next].line < i; ++next)
                if (list[next].separator >= 0)
                    waiting[size_t(ids.value(list[next].name))].push_back(next);
            if (isComment(m_lines[i]))
                continue;
            finder.search(m_lines[i], [&](int id) {
                for (const qsizetype entry : waiting[size_t(id)])
                    list[entry].sectionHeader = i;
                waiting[size_t(id)].clear();
            });
        }
    }

    // The section whose header is line `header`; read on first use. Its
    // refused lines are logged once, however many profiles name it.
    const Section &sectionAt(qsizetype header)
    {
        const auto known = m_sections.constFind(header);
        if (known != m_sections.cend())
            return *known;
        Section section;
        for (qsizetype i = header + 1; !endsSection(i) && !m_lines[i].startsWith(u'['); ++i) {
            const QString &line = m_lines[i];
            if (isComment(line))
                continue;
            const qsizetype separator = separatorOf(i);
            if (separator < 0)
                continue;
            // Profile values keep every further "=" (chat scripts hold them).
            section.entries.insert(line.left(separator), line.mid(separator + 1));
            section.qualifies = section.qualifies || namesDeviceKind(line);
        }
        return *m_sections.insert(header, std::move(section));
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
    QHash<qsizetype, Section> m_sections;
    QSet<qsizetype> m_refusedLines;
    NetIniParseResult m_result;
};

} // namespace

bool NetIniParseResult::isUsable() const
{
    return !tooLarge && !profiles().isEmpty() && !hosts().isEmpty() && !ports().isEmpty();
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
