/*
 * Reads a terminal's SOAP replies with a streaming XML reader: walkLeaves keeps a stack of open
 * elements, collects each element's text across reader events and reports only childless elements
 * with their local names. StatusParser and SettingsParser are two visitors of that walk, one
 * picking out a status value and error flags, the other collecting error texts.
 */
#include "KestrelParsers.h"

#include "link/ApxProtocol.h"

#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <functional>
#include <vector>

Q_LOGGING_CATEGORY(lcKestrelXml, "quillon.link.kestrel")

namespace {

// Walks the reply and hands every element without child elements to leaf,
// with its local name and its whole text trimmed. Returns whether the reply
// was well-formed XML and whether it held a SOAP fault.
struct Walk
{
    bool wellFormed = true;
    bool fault = false;
};

Walk walkLeaves(const QByteArray &reply, const std::function<void(const QString &, const QString &)> &leaf)
{
    struct Open
    {
        QString name;
        QString text;
        bool hasChildren = false;
    };
    std::vector<Open> open;
    Walk walk;
    QXmlStreamReader xml(reply);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // Any start element marks its parent as having children, so the parent is never
            // reported as a leaf.
            if (!open.empty())
                open.back().hasChildren = true;
            open.push_back({xml.name().toString(), {}, false});
            // xml.name() is the local name, so "soapenv:Fault" and "Fault" both count.
            if (xml.name() == QLatin1String("Fault"))
                walk.fault = true;
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back().text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                // The element is moved off the stack before leaf is called; text from mixed
                // content of a parent is discarded with it.
                const Open element = std::move(open.back());
                open.pop_back();
                if (!element.hasChildren)
                    leaf(element.name, element.text.trimmed());
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        qCWarning(lcKestrelXml) << "terminal reply is not XML:" << xml.errorString();
        walk.wellFormed = false;
    }
    return walk;
}

} // namespace

int StatusParser::response(const QByteArray &reply)
{
    int response = 0;
    bool statusField = false;
    bool error = false;
    const Walk walk = walkLeaves(reply, [&](const QString &name, const QString &text) {
        if (name == QLatin1String("error")) {
            // One error element with text is enough; a later empty one does not clear the flag.
            error = error || !text.isEmpty();
        } else if (text == QLatin1String("Internet connection status")) {
            statusField = true;
        } else if (statusField && name == QLatin1String("value")) {
            response = ApxProtocol::cInteger(text);
            statusField = false;
        }
    });
    // A failure flag outweighs any value already read.
    if (!walk.wellFormed || walk.fault || error)
        return -2;
    return response;
}

QStringList SettingsParser::response(const QByteArray &reply)
{
    QStringList errors;
    walkLeaves(reply, [&](const QString &name, const QString &text) {
        if ((name == QLatin1String("error") || name == QLatin1String("faultstring")) && !text.isEmpty())
            errors.append(text);
    });
    return errors;
}
