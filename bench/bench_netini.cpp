// Parsing hostile "Net.Ini" files of growing size: the time per character of
// each shape should stay flat (a downloaded file is capped at 1 MB unpacked,
// so the largest here is far beyond anything a session parses), and the
// property list written from a file whose many profiles share one long
// section stays bounded by the profile-value cap. Judges nothing.

#include "platform/PropertyList.h"
#include "relay/NetIniParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Shape
{
    const char *name;
    std::function<QString(int)> make;
};

// Profile names that are bracketed suffixes of each other ("[a]", "[[a]",
// "[[[a]"…): the most matches the section search can report per character.
QString nestedBracketNames(int k)
{
    QString text = QStringLiteral("[ISPS]\n");
    for (int i = 0; i < k; ++i)
        text += QStringLiteral("%1=%2a\n").arg(i).arg(QString(i, u'['));
    text += u'\n';
    for (int i = 0; i < k; ++i)
        text += QString(i, u'[') + QStringLiteral("[a]\nipproto=at\n");
    return text;
}

// Every profile names the same long section.
QString oneSectionManyProfiles(int k)
{
    QString text = QStringLiteral("[ISPS]\n");
    for (int i = 0; i < k; ++i)
        text += QStringLiteral("%1=x\n").arg(i);
    text += QStringLiteral("\n[x]\nipproto=at\n");
    for (int i = 0; i < k; ++i)
        text += QStringLiteral("k%1=v\n").arg(i);
    return text;
}

QString manySections(int k)
{
    QString text = QStringLiteral("[ISPS]\n");
    for (int i = 0; i < k; ++i)
        text += QStringLiteral("%1=n%1\n").arg(i);
    text += u'\n';
    for (int i = 0; i < k; ++i)
        text += QStringLiteral("[n%1]\nipproto=at\na=b\n").arg(i);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::vector<Shape> shapes = {
        {"nested bracket names", nestedBracketNames},
        {"one section, many profiles", oneSectionManyProfiles},
        {"many sections", manySections},
    };
    for (const Shape &shape : shapes) {
        for (const int k : {500, 1000, 2000, 4000}) {
            const QString text = shape.make(k);
            QElapsedTimer timer;
            timer.start();
            const NetIniParseResult parsed = NetIniParser::parse(text);
            const double parseMs = double(timer.nsecsElapsed()) / 1e6;
            timer.restart();
            const QByteArray xml = PropertyList::toXml(parsed.propertyList);
            const double plistMs = double(timer.nsecsElapsed()) / 1e6;
            std::printf("%-27s %9lld chars  parse %8.1f ms (%5.0f ns/char)  Net.plist %9lld bytes in %6.1f ms\n",
                        shape.name, static_cast<long long>(text.size()), parseMs, parseMs * 1e6 / double(text.size()),
                        static_cast<long long>(xml.size()), plistMs);
        }
    }
    return 0;
}
