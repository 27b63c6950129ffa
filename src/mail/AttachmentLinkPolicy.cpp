#include "AttachmentLinkPolicy.h"

#include "mail/MessagePage.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace AttachmentLinkPolicy {

namespace {

const QString fakeScheme = QStringLiteral("fake://");
const QString messageScheme = QStringLiteral("message://");

// Fields of a "fake://" link: the folder up to the first ":", the content type
// after the last one when there are three or more pieces, and the file name in
// between, so a file name holding ":" keeps it.
struct Fields
{
    QString folder;
    QString file;
    QString type;
};

std::optional<Fields> splitFields(const QString &href)
{
    // The prefix is dropped by length; callers check it beforehand, ignoring case.
    const QString rest = href.mid(fakeScheme.size());
    const qsizetype first = rest.indexOf(u':');
    if (first < 0)
        return std::nullopt;
    const qsizetype last = rest.lastIndexOf(u':');
    const auto decoded = [](QStringView text) { return QUrl::fromPercentEncoding(text.toUtf8()); };
    Fields fields;
    fields.folder = decoded(QStringView(rest).left(first));
    if (last == first) {
        fields.file = decoded(QStringView(rest).mid(first + 1));
    } else {
        fields.file = decoded(QStringView(rest).mid(first + 1, last - first - 1));
        fields.type = decoded(QStringView(rest).mid(last + 1));
    }
    return fields;
}

bool isInside(const QString &path, const QString &folder)
{
    // The added slash keeps "/a/bc" from counting as inside "/a/b", and at least one character
    // must follow it, so the folder itself is not inside.
    return !folder.isEmpty() && path.startsWith(folder + u'/') && path.size() > folder.size() + 1;
}

} // namespace

QString messageFolder(const QString &attachmentFolder)
{
    const QString clean = QDir::cleanPath(attachmentFolder);
    // ".../X/parts" gives ".../X"; any other folder comes back cleaned.
    return QFileInfo(clean).fileName() == QLatin1String("parts") ? QFileInfo(clean).path() : clean;
}

QString typeIdentifier(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("grb"))
        return QStringLiteral("data/grib");
    if (lower == QLatin1String("bz2"))
        return QStringLiteral("application/bzip2");
    if (lower == QLatin1String("gz"))
        return QStringLiteral("application/gz");
    return QStringLiteral("application/") + lower;
}

std::optional<QString> attachmentPath(const QString &href, const QString &attachmentFolder,
                                      const QString &applicationSupport)
{
    // Without a folder for the shown message no file link is followed.
    if (!href.startsWith(fakeScheme, Qt::CaseInsensitive) || attachmentFolder.isEmpty())
        return std::nullopt;
    const std::optional<Fields> fields = splitFields(href);
    // A file field with "/" in it is refused, so the file name is always a single path component.
    if (!fields || fields->file.isEmpty() || fields->file.contains(u'/'))
        return std::nullopt;
    // An empty result from localFile means the reference did not resolve, and the link is ignored.
    const QString path = MessagePage::localFile(fields->folder + u'/' + fields->file, applicationSupport);
    if (path.isEmpty())
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    if (!isInsideMessageFolder(clean, attachmentFolder))
        return std::nullopt;
    return clean;
}

bool isInsideMessageFolder(const QString &path, const QString &attachmentFolder)
{
    if (attachmentFolder.isEmpty())
        return false;
    // The cleaned path is first checked by text; a path that exists must also stay inside after
    // both sides are canonicalized, while one that does not exist passes on the text check alone.
    const QString clean = QDir::cleanPath(path);
    const QString root = messageFolder(attachmentFolder);
    if (!isInside(clean, root))
        return false;
    const QFileInfo info(clean);
    return !info.exists() || isInside(info.canonicalFilePath(), QFileInfo(root).canonicalFilePath());
}

Action decide(const QString &href, const QString &attachmentFolder, const QString &applicationSupport)
{
    // Attached-message links skip the folder checks; only the decoded subject is passed on.
    if (href.startsWith(messageScheme, Qt::CaseInsensitive))
        return OpenAttachedMessage{QUrl::fromPercentEncoding(href.mid(messageScheme.size()).toUtf8())};
    const std::optional<QString> path = attachmentPath(href, attachmentFolder, applicationSupport);
    if (!path)
        return Ignore{};
    // splitFields cannot fail here, since attachmentPath already parsed the same href.
    const QString type = splitFields(href)->type;
    const QString extension = QFileInfo(*path).suffix().toLower();
    static const QStringList documents{QStringLiteral("xls"),  QStringLiteral("doc"),     QStringLiteral("pdf"),
                                       QStringLiteral("ppt"),  QStringLiteral("rtf"),     QStringLiteral("numbers"),
                                       QStringLiteral("key"),  QStringLiteral("pages")};
    static const QStringList texts{QStringLiteral("h"), QStringLiteral("c"), QStringLiteral("txt")};
    // The content type is tested first, so any type containing "image" shows as a picture whatever
    // the extension; then the lowercased extension is matched, so "notes.TXT" without a type is
    // Text and "data.zip" is handed off as "application/zip".
    if (type.contains(QLatin1String("image")))
        return ShowInViewer{*path, type, ViewerKind::Image};
    if (documents.contains(extension))
        return ShowInViewer{*path, type, ViewerKind::Document};
    if (texts.contains(extension))
        return ShowInViewer{*path, type, ViewerKind::Text};
    return HandOff{*path, typeIdentifier(extension)};
}

} // namespace AttachmentLinkPolicy
