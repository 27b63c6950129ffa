#pragma once

#include "mail/emailAddress.h"

#include <QList>
#include <QString>

#include <optional>

// A mail address opened from another application: "addr?subject=S&body=B"
// after the scheme, percent-encoded as UTF-8. The address part is read as the
// recipient fields read typed text (emailAddress::parseList), so it may name
// several recipients ("a@x.net,b@y.net") and give display names
// ("Ann <ann@x.net>").
struct OpenedMailUrl
{
    QList<emailAddress> recipients;
    QString subject;
    QString body;

    // Parses the text after the URL's scheme (its resource specifier). Refuses,
    // with a log line, text that does not decode as UTF-8, lacks "?subject=" or
    // an address, holds anything in its address part that is not an address,
    // or whose address or subject would smuggle a line break or another
    // control character into the headers of the queued mail; refusal, when
    // given, then says why in words for the user.
    static std::optional<OpenedMailUrl> parse(const QString &resourceSpecifier, QString *refusal = nullptr);

    // The address part of a specifier (up to "?"), decoded leniently, without
    // control characters and cut to a length that fits an alert: what to name
    // when telling the user about a link, accepted or not.
    static QString shownAddress(const QString &resourceSpecifier);

    // The resource specifier of a command-line argument such as
    // "mailto:ann@example.net?subject=Hi": everything after the first ":".
    static QString resourceSpecifier(const QString &url);
};
