#pragma once

#include <QByteArray>
#include <QStringList>

// The reply to "getStatus": the integer value of the element that follows the
// one whose text is "Internet connection status"; 0 when the reply holds no
// such value; -2 when it holds an error element with text, is a SOAP fault or
// is not XML. Elements are matched by their local name, whatever namespace
// prefix the terminal uses, and each element's text is taken whole and
// trimmed, however the parser splits it.
class StatusParser
{
public:
    static int response(const QByteArray &reply);
};

// The reply to "setSettings": the texts of its error elements (and a SOAP
// fault's "faultstring").
class SettingsParser
{
public:
    static QStringList response(const QByteArray &reply);
};
