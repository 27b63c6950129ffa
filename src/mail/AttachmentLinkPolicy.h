#pragma once

#include <QString>

#include <optional>
#include <variant>

// What a link in a shown message may do. The page holds received content, so
// a link is only trusted to name what belongs to the shown message: an
// attachment file inside the message's own attachment folder, or one of its
// attached messages (by subject). Everything else does nothing.
namespace AttachmentLinkPolicy {

enum class ViewerKind {
    Image,    // the viewer shows the file's bytes as a picture
    Document, // the viewer shows the document (a page naming it where it cannot be rendered)
    Text,     // the viewer shows the file as plain text
};

struct ShowInViewer
{
    QString path;
    QString contentType; // as the link names it; may be empty
    ViewerKind kind = ViewerKind::Document;
};

// Other applications may take it: the type identifier says what it is.
struct HandOff
{
    QString path;
    QString typeIdentifier;
};

struct OpenAttachedMessage
{
    QString subject;
};

struct Ignore
{
};

using Action = std::variant<Ignore, ShowInViewer, HandOff, OpenAttachedMessage>;

// href as the page holds it. attachmentFolder is the shown message's folder
// (its "parts" folder counts as inside its parent); applicationSupport is
// where the page's "../Library/Application Support/" references lead.
Action decide(const QString &href, const QString &attachmentFolder, const QString &applicationSupport);

// The type another application is offered for a file of this extension
// ("grb" gives "data/grib", "bz2" "application/bzip2", "gz" "application/gz",
// others "application/<extension>").
QString typeIdentifier(const QString &extension);

// The message's folder: attachmentFolder, or the folder around it when that
// is a "parts" folder (a message whose only files are the related parts of its
// page). The page names its files by this folder's name.
QString messageFolder(const QString &attachmentFolder);

// Whether path (absolute) lies inside the message's folder (messageFolder());
// symbolic links that lead out of it do not count.
bool isInsideMessageFolder(const QString &path, const QString &attachmentFolder);

// The file a "fake://" link names, when it lies inside the message's folder.
std::optional<QString> attachmentPath(const QString &href, const QString &attachmentFolder,
                                      const QString &applicationSupport);

} // namespace AttachmentLinkPolicy
