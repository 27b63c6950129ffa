#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What one "Net.Ini" text parses to: the content of "Net.plist" and the log
// lines the parse produced.
struct NetIniParseResult
{
    // "version" = "2.0"; "HOSTS", "PORTS", "QWEB" (key → value strings) when the
    // text has those sections; "ISPS" (list of {"index", "name", "entries"}) when
    // it has an "[ISPS]" section.
    QVariantMap propertyList;
    // "error, no '=' separator in ini file at line N", one per refused line.
    QStringList errors;
    // The profiles named more values than NetIniParser::maxProfileValues; the
    // list was cut there.
    bool tooLarge = false;

    QVariantMap hosts() const { return propertyList.value(QStringLiteral("HOSTS")).toMap(); }
    QVariantMap ports() const { return propertyList.value(QStringLiteral("PORTS")).toMap(); }
    QVariantMap webProxies() const { return propertyList.value(QStringLiteral("QWEB")).toMap(); }
    QVariantList profiles() const { return propertyList.value(QStringLiteral("ISPS")).toList(); }

    // A configuration a session can work with: at least one host, one port and
    // one connection profile. A truncated download or an HTML error page is not.
    bool isUsable() const;
};

// The network configuration file format. Pure: text in, parsed form out.
class NetIniParser
{
public:
    // Profile values (all profiles' entries together) of any real
    // configuration are a few hundred; many profiles naming one long section
    // could otherwise multiply a small file into gigabytes.
    static constexpr qsizetype maxProfileValues = 100000;

    static NetIniParseResult parse(const QString &text);

    // CR LF when the text has any, else LF when it has any, else CR.
    static QStringList splitLines(const QString &text);
};
