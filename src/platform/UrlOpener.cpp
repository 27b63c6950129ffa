/*
 * Decides by scheme whether a URL can be opened: web and file URLs always pass, and any other
 * scheme needs a default handler that xdg-mime reports. Opening goes through QDesktopServices.
 */
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

bool SystemUrlOpener::canOpen(const QUrl &url) const
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty())
        return false;
    if (scheme == u"http" || scheme == u"https" || scheme == u"file")
        return true;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    // A query that takes over two seconds counts as no handler; an empty answer means none is
    // registered.
    if (!query.waitForFinished(2000))
        return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool SystemUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
