#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

// One HTTP/1.1 request as the fake HTTP peers read it off their input.
struct HttpRequest
{
    QByteArray requestLine;                 // "POST /path HTTP/1.1", trimmed
    QMap<QByteArray, QByteArray> headers;   // names in lower case, values trimmed
    QByteArray body;                        // Content-Length bytes
};

enum class HttpTake {
    Incomplete, // wait for more bytes
    Taken,      // out holds the request; its bytes are gone from in
    Malformed,  // no usable Content-Length, or longer than maxBytes
};

// Takes the first whole request off the front of in. A request without a
// Content-Length has an empty body unless lengthRequired says it is malformed.
inline HttpTake takeHttpRequest(QByteArray &in, qsizetype maxBytes, bool lengthRequired, HttpRequest &out)
{
    const qsizetype headEnd = in.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return in.size() > maxBytes ? HttpTake::Malformed : HttpTake::Incomplete;
    const QList<QByteArray> headLines = in.left(headEnd).split('\n');
    QMap<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < headLines.size(); ++i) {
        const QByteArray line = headLines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    bool ok = false;
    qsizetype length = headers.value("content-length").toLongLong(&ok);
    if (!ok && !lengthRequired && !headers.contains("content-length")) {
        ok = true;
        length = 0;
    }
    if (!ok || length < 0 || length > maxBytes)
        return HttpTake::Malformed;
    if (in.size() < headEnd + 4 + length)
        return HttpTake::Incomplete;
    out.requestLine = headLines.value(0).trimmed();
    out.headers = std::move(headers);
    out.body = in.mid(headEnd + 4, length);
    in.remove(0, headEnd + 4 + length);
    return HttpTake::Taken;
}
