/*
 * Reads a stored mail message through GMime and exposes its headers, addresses, bodies,
 * attachments and nested messages. MimeMessage::load parses a file into a MimeIndex.
 * MimeIndex::rebuild walks the MIME tree to pick the first plain and HTML body parts, the
 * attachments, the parts of the first multipart/related and the attached messages, then gives
 * every attachment and related item a sanitised, unique file name. MimeMessage and the MimePart
 * handles it hands out share that index through a shared_ptr, and each MimePart also holds its own
 * GObject reference on its part. Text is decoded from its declared charset with fallbacks, and
 * trees and nested messages stop at MimeMessage::MaxDepth.
 */
#include "MimeIndex.h"

#include "platform/ReplacingFile.h"
#include "platform/SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// A null pointer gives a null QString, not an empty one.
QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Gives the lower-cased "type/subtype", or empty when there is no content type; the string GMime
// allocates is freed once copied.
QString contentTypeOf(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return {};
    char *mimeType = g_mime_content_type_get_mime_type(type);
    const QString result = QString::fromUtf8(mimeType).toLower();
    g_free(mimeType);
    return result;
}

// textOf passes "*" as the subtype to accept any text type.
bool hasType(GMimeObject *object, const char *type, const char *subtype)
{
    GMimeContentType *contentType = g_mime_object_get_content_type(object);
    return contentType && g_mime_content_type_is_type(contentType, type, subtype);
}

// Lower-cased so that "Attachment" and "attachment" compare equal; a missing disposition gives a
// null string.
QString dispositionOf(GMimeObject *object)
{
    return fromUtf8(g_mime_object_get_disposition(object)).toLower();
}

// Only leaf parts carry a file name; multiparts and message parts give an empty one.
QString originalFileNameOf(GMimeObject *object)
{
    if (!GMIME_IS_PART(object))
        return {};
    return fromUtf8(g_mime_part_get_filename(GMIME_PART(object)));
}

// A text part that is the message's own text rather than a file it carries.
bool isBodyText(GMimeObject *object, const char *subtype)
{
    // For example, an inline text/plain part with no filename is body text, but the same part with
    // filename "notes.txt" counts as an attachment.
    return GMIME_IS_PART(object) && hasType(object, "text", subtype)
        && dispositionOf(object) != QLatin1String("attachment") && originalFileNameOf(object).isEmpty();
}

// Received names become file names: keep the last path component, fold
// accents away, replace everything outside letters, digits, "." "_" "-", and
// fall back to a generated name. The result passes SafeFileName.
QString safeFileName(const QString &original, const QString &contentType, const QString &fallbackStem)
{
    QString name = original;
    // lastIndexOf gives -1 when there is no separator, so +1 keeps the whole name; "C:\docs\a.txt"
    // becomes "a.txt".
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    QString folded;
    // NFKD splits "é" into "e" plus a combining accent, which the Mark_NonSpacing test drops, so
    // "résumé.pdf" becomes "resume.pdf".
    for (const QChar c : name.normalized(QString::NormalizationForm_KD)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // Only ASCII letters, digits and ". - _" survive; spaces and every non-ASCII character
        // become "_".
        const bool plain = c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_'));
        folded += plain ? c : QLatin1Char('_');
    }
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    static const QRegularExpression underscores(QStringLiteral("_{2,}"));
    // Runs collapse ("a..b" to "a.b", "a__b" to "a_b"), then "_." folds, so "report_.pdf" becomes
    // "report.pdf".
    folded.replace(dots, QStringLiteral("."));
    folded.replace(underscores, QStringLiteral("_"));
    folded.replace(QLatin1String("_."), QLatin1String("."));
    // Leading non-alphanumerics are dropped so the name never starts with "." or "-"; trailing
    // dots and underscores go next, so "__x.txt." becomes "x.txt".
    qsizetype start = 0;
    while (start < folded.size() && !folded.at(start).isLetterOrNumber())
        ++start;
    folded = folded.mid(start);
    while (folded.endsWith(QLatin1Char('.')) || folded.endsWith(QLatin1Char('_')))
        folded.chop(1);

    // A name with no ASCII letters or digits folds to nothing; e.g. a wholly non-Latin name as the
    // third attachment of type application/pdf becomes "attachment-3.pdf", and a type with no
    // known suffix gets no extension.
    if (folded.isEmpty()) {
        folded = fallbackStem;
        const QString suffix = QMimeDatabase().mimeTypeForName(contentType).preferredSuffix();
        if (!suffix.isEmpty())
            folded += QLatin1Char('.') + suffix;
    }
    // Caps the name at 128 characters and keeps an extension of up to 16 characters (dot
    // included): a 200-character name ending ".pdf" becomes 124 characters plus ".pdf". A longer
    // extension is simply cut off.
    if (folded.size() > 128) {
        const qsizetype dot = folded.lastIndexOf(QLatin1Char('.'));
        const QString extension = (dot > 0 && folded.size() - dot <= 16) ? folded.mid(dot) : QString();
        folded = folded.left(128 - extension.size()) + extension;
    }
    return folded;
}

// Makes name unique among used (ignoring case, for case-insensitive file
// systems) by putting "-1", "-2", ... before the extension.
QString uniqueName(const QString &name, QSet<QString> &used)
{
    // The first candidate is the name unchanged; a later "photo.jpg" after "Photo.JPG" becomes
    // "photo-1.jpg". The stem is cut so that stem and extension fit 120 characters, leaving room
    // for the counter. Only the lower-cased form goes into used.
    QString candidate = name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1; used.contains(candidate.toLower()); ++n)
        candidate = stem.left(120 - extension.size()) + QLatin1Char('-') + QString::number(n) + extension;
    used.insert(candidate.toLower());
    return candidate;
}

// Any g_convert failure (unknown charset, bytes invalid in it) gives an empty string, which
// callers take as "did not decode".
QString convertCharset(const QByteArray &bytes, const char *charset)
{
    gsize written = 0;
    gchar *converted = g_convert(bytes.constData(), bytes.size(), "UTF-8", charset, nullptr, &written, nullptr);
    if (!converted)
        return {};
    const QString result = QString::fromUtf8(converted, qsizetype(written));
    g_free(converted);
    return result;
}

// Text in its declared charset; text that does not decode in it (or declares
// none) is taken as UTF-8 when it is valid UTF-8, else as Windows-1252, else Latin-1.
QString decodeText(const QByteArray &bytes, const char *declaredCharset)
{
    // An empty body yields an empty but non-null string.
    if (bytes.isEmpty())
        return QString(QLatin1String(""));
    if (declaredCharset && *declaredCharset) {
        // g_mime_charset_iconv_name maps aliases to iconv's names; UTF-8 goes straight to Qt,
        // which replaces bad sequences rather than falling through to the guesses.
        const char *name = g_mime_charset_iconv_name(declaredCharset);
        if (g_ascii_strcasecmp(name, "UTF-8") == 0 || g_ascii_strcasecmp(name, "utf8") == 0)
            return QString::fromUtf8(bytes);
        const QString converted = convertCharset(bytes, name);
        if (!converted.isEmpty())
            return converted;
    }
    // Also reached when the declared conversion failed.
    if (g_utf8_validate(bytes.constData(), bytes.size(), nullptr))
        return QString::fromUtf8(bytes);
    // Latin-1 maps every byte to a character, so it is the last resort and cannot fail.
    const QString windows = convertCharset(bytes, "WINDOWS-1252");
    return windows.isEmpty() ? QString::fromLatin1(bytes) : windows;
}

// Writing the data wrapper to a memory stream undoes the transfer encoding (base64,
// quoted-printable); the bytes are copied into the QByteArray before the stream is released.
QByteArray decodedBytes(GMimeObject *object)
{
    if (!GMIME_IS_PART(object))
        return {};
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(object));
    if (!content)
        return {};
    GMimeStream *memory = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, memory);
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    QByteArray result(reinterpret_cast<const char *>(array->data), qsizetype(array->len));
    g_object_unref(memory);
    return result;
}

// nullopt for a null or non-leaf object; the charset parameter is read only for text types, so
// other parts go through the UTF-8, Windows-1252, Latin-1 guess.
std::optional<QString> textOf(GMimeObject *object)
{
    if (!object || !GMIME_IS_PART(object))
        return std::nullopt;
    const char *charset = hasType(object, "text", "*") ? g_mime_object_get_content_type_parameter(object, "charset") : nullptr;
    return decodeText(decodedBytes(object), charset);
}

// How a part's file is written.
enum class PartFile {
    // Through a temporary file renamed over the target and synced first: a
    // reader never sees half a file, and the file survives a crash.
    Replacing,
    // In place and not synced: for the folder made for one received message,
    // which nothing reads before that message is saved. The temporary file and
    // the rename would cost two more directory changes per file; the writer
    // makes all its files durable with one sync of the file system (DiskSync).
    InNewFolder,
};

// The decoded body of the part (nothing for a part without one); false when
// the stream refused it.
bool writeContent(GMimeObject *object, GMimeStream *stream)
{
    GMimeDataWrapper *content = GMIME_IS_PART(object) ? g_mime_part_get_content(GMIME_PART(object)) : nullptr;
    // A file stream has no buffer of its own to flush (its flush is an fsync).
    return !content || g_mime_data_wrapper_write_to_stream(content, stream) >= 0;
}

// InNewFolder opens the target directly: O_NOFOLLOW refuses a symbolic link at the name, O_TRUNC
// overwrites an existing file, and new files get mode 0600. Replacing goes through ReplacingFile.
// On failure, error (when given) receives the reason.
bool writePart(GMimeObject *object, const QString &path, QString *error, PartFile how)
{
    const auto failed = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (how == PartFile::InNewFolder) {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return failed(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        // The file stream closes fd itself; closing it both finishes the write and reports errors,
        // and on any failure the partly written file is unlinked.
        GMimeStream *stream = g_mime_stream_fs_new(fd);
        const bool written = writeContent(object, stream) && g_mime_stream_close(stream) == 0;
        g_object_unref(stream);
        if (!written) {
            ::unlink(name.constData());
            return failed(QStringLiteral("cannot write %1").arg(path));
        }
        return true;
    }
    ReplacingFile file(path);
    if (!file.open())
        return failed(file.errorString());
    // A duplicate descriptor, because releasing the stream closes its descriptor while
    // ReplacingFile still needs its own handle to commit.
    GMimeStream *stream = g_mime_stream_fs_new(::dup(file.handle()));
    const bool written = writeContent(object, stream);
    g_object_unref(stream);
    if (!written)
        return failed(QStringLiteral("cannot write %1").arg(path));
    // Commit publishes the file; its error text is reported when that fails.
    return file.commit() || failed(file.errorString());
}

// Whether each mailbox written as "phrase <address>" came with a display name,
// in order. The library decodes a missing and an empty name ("" <address>) to
// the same empty text; only the header as written tells them apart.
struct WrittenMailbox
{
    QString address;
    bool hasPhrase = false;
};

// A small scanner over the raw field: quoted strings set the phrase flag, comments are skipped,
// and any other visible text since the last separator also counts. For `"" <a@x>, b@y, Bob <c@z>`
// it gives {a@x, phrase} and {c@z, phrase}; the bare b@y has no angle brackets and is not
// recorded.
QList<WrittenMailbox> writtenMailboxes(const QByteArray &raw)
{
    QList<WrittenMailbox> mailboxes;
    bool phrase = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '"') {
            for (++i; i < raw.size() && raw.at(i) != '"'; ++i) {
                if (raw.at(i) == '\\')
                    ++i;
            }
            phrase = true;
        } else if (c == '(') {
            // The loop steps before testing, so it exits one past the closing ")"; the --i lets
            // the outer ++i land right after it. Comments never mark a phrase.
            for (int depth = 1; ++i < raw.size() && depth > 0;) {
                if (raw.at(i) == '\\')
                    ++i;
                else if (raw.at(i) == '(')
                    ++depth;
                else if (raw.at(i) == ')')
                    --depth;
            }
            --i;
        } else if (c == '<') {
            // With no closing ">" the rest of the field is taken and the scan ends.
            const qsizetype end = raw.indexOf('>', i);
            const QByteArray inside = raw.mid(i + 1, (end < 0 ? raw.size() : end) - i - 1);
            // An obsolete route ("@relay:user@host") is not part of the address.
            const QByteArray address = inside.mid(inside.lastIndexOf(':') + 1).trimmed();
            mailboxes.append({QString::fromUtf8(address), phrase});
            phrase = false;
            i = end < 0 ? raw.size() : end;
        } else if (c == ',' || c == ':' || c == ';') {
            phrase = false;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            phrase = true;
        }
    }
    return mailboxes;
}

// The raw values of every header field of that name, as one list.
QByteArray rawAddressFields(GMimeObject *object, const char *name)
{
    // Each value ends with a comma so that several fields of the same name scan as one list, with
    // the phrase flag reset between them.
    QByteArray raw;
    GMimeHeaderList *headers = g_mime_object_get_header_list(object);
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader *header = g_mime_header_list_get_header_at(headers, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(header), name) != 0)
            continue;
        if (const char *value = g_mime_header_get_raw_value(header))
            raw += QByteArray(value) + ',';
    }
    return raw;
}

// Groups are flattened into their members; nested groups inside a group are skipped. A mailbox
// without a decoded name is matched to the first written entry with the same address, ignoring
// case, and that entry is consumed, so a repeated address pairs with its next written occurrence.
void appendAddresses(InternetAddressList *list, QList<MimeAddress> &out, QList<WrittenMailbox> &written,
                     bool insideGroup = false)
{
    if (!list)
        return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *entry = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(entry)) {
            // Groups do not nest in valid mail; flatten one level only.
            if (!insideGroup)
                appendAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(entry)), out, written, true);
            continue;
        }
        MimeAddress address;
        if (INTERNET_ADDRESS_IS_MAILBOX(entry))
            address.address = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(entry)));
        if (const char *name = internet_address_get_name(entry); name && *name) {
            address.name = QString::fromUtf8(name);
        } else {
            const auto match = std::find_if(written.begin(), written.end(), [&](const WrittenMailbox &mailbox) {
                return mailbox.address.compare(address.address, Qt::CaseInsensitive) == 0;
            });
            if (match != written.end()) {
                if (match->hasPhrase)
                    address.name = QString();
                written.erase(match);
            }
        }
        out.append(address);
    }
}

// The written list is built once per call and shared by every entry, so matches consume entries in
// header order.
QList<MimeAddress> addressesOf(GMimeMessage *message, GMimeAddressType type, const char *fieldName)
{
    QList<MimeAddress> list;
    QList<WrittenMailbox> written = writtenMailboxes(rawAddressFields(GMIME_OBJECT(message), fieldName));
    appendAddresses(g_mime_message_get_addresses(message, type), list, written);
    return list;
}

// Parser warning callback; data is the MimeIndex that load registered, and only truncation is
// recorded.
void parserWarning(gint64, GMimeParserWarning warning, const gchar *, gpointer data)
{
    if (warning == GMIME_WARN_TRUNCATED_MESSAGE)
        static_cast<MimeIndex *>(data)->truncated = true;
}

} // namespace

// On failure reason must be non-null: it receives the GError message or a generic text, and the
// result is null.
GMimeStream *openFileStream(const QString &path, QString *reason)
{
    GError *error = nullptr;
    GMimeStream *stream = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &error);
    if (!stream) {
        *reason = error ? QString::fromUtf8(error->message) : QStringLiteral("cannot open");
        g_clear_error(&error);
    }
    return stream;
}

// ---- MimeIndex ------------------------------------------------------------

void MimeIndex::rebuild(int depth)
{
    // Every list is reset so rebuild can run again; clearing related lets walk take the first
    // multipart/related afresh. nameFiles runs even with no message, on empty lists.
    plainBody = htmlBody = related = nullptr;
    attachments.clear();
    relatedItems.clear();
    attachedMessages.clear();
    fileNames.clear();
    if (message)
        walk(g_mime_message_get_mime_part(message), depth);
    nameFiles();
}

// Depth-first in document order. Message parts are not entered; they are recorded one level deeper
// for attachedMessage to open later. Only the first multipart/related goes to addRelated, and
// later ones are walked like other multiparts. Of inline text parts, the first plain and the first
// HTML become the bodies, later ones of the same subtype are dropped, and every other leaf is an
// attachment.
void MimeIndex::walk(GMimeObject *object, int depth)
{
    if (!object || depth > MimeMessage::MaxDepth)
        return;
    if (GMIME_IS_MESSAGE_PART(object)) {
        attachedMessages.push_back({object, depth + 1});
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        if (!related && hasType(object, "multipart", "related")) {
            addRelated(multipart, depth);
            return;
        }
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            walk(g_mime_multipart_get_part(multipart, i), depth + 1);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    if (isBodyText(object, "plain")) {
        if (!plainBody)
            plainBody = object;
        return;
    }
    if (isBodyText(object, "html")) {
        if (!htmlBody)
            htmlBody = object;
        return;
    }
    attachments.push_back({object, {}});
}

// The related root (named by "start", else the first part) is walked like any
// body; the other parts are the items it refers to.
void MimeIndex::addRelated(GMimeMultipart *multipart, int depth)
{
    related = GMIME_OBJECT(multipart);
    const int count = g_mime_multipart_get_count(multipart);
    // A start of "<root@x>" is stripped to "root@x" before it is compared with each part's
    // Content-ID; when several match, the last one wins.
    QString start = fromUtf8(g_mime_object_get_content_type_parameter(related, "start")).trimmed();
    if (start.startsWith(QLatin1Char('<')) && start.endsWith(QLatin1Char('>')))
        start = start.mid(1, start.size() - 2);
    GMimeObject *root = count > 0 ? g_mime_multipart_get_part(multipart, 0) : nullptr;
    for (int i = 0; i < count && !start.isEmpty(); ++i) {
        GMimeObject *part = g_mime_multipart_get_part(multipart, i);
        if (fromUtf8(g_mime_object_get_content_id(part)) == start)
            root = part;
    }
    // The root is walked as a body one level deeper; other leaves become related items, and nested
    // multiparts other than the root are neither walked nor listed.
    for (int i = 0; i < count; ++i) {
        GMimeObject *part = g_mime_multipart_get_part(multipart, i);
        if (part == root)
            walk(part, depth + 1);
        else if (GMIME_IS_PART(part))
            relatedItems.push_back({part, {}});
    }
}

void MimeIndex::nameFiles()
{
    // Each list has its own set of used names, and ordinal is the 1-based position in the list, so
    // the third attachment falls back to "attachment-3". A name that SafeFileName::check rejects
    // is replaced by the stem and ordinal with no extension. fileNames maps each object to its
    // name for MimePart::fileName.
    const auto name = [this](std::vector<Item> &items, const QString &stem) {
        QSet<QString> used;
        int ordinal = 0;
        for (Item &item : items) {
            ++ordinal;
            item.info.originalName = originalFileNameOf(item.object);
            item.info.contentType = contentTypeOf(item.object);
            QString safe = uniqueName(safeFileName(item.info.originalName, item.info.contentType,
                                                   stem + QString::number(ordinal)),
                                      used);
            if (!SafeFileName::check(safe, "attachment"))
                safe = uniqueName(stem + QString::number(ordinal), used);
            item.info.fileName = safe;
            fileNames[item.object] = safe;
        }
    };
    name(attachments, QStringLiteral("attachment-"));
    name(relatedItems, QStringLiteral("part-"));
}

// ---- MimePart -------------------------------------------------------------

MimePart::MimePart() = default;

// Takes a GObject reference of its own on the part, released by the destructor; the shared index
// keeps the message's objects reachable too.
MimePart::MimePart(std::shared_ptr<const MimeIndex> index, GMimeObject *object, int depth)
    : m_index(std::move(index))
    , m_object(object)
    , m_depth(depth)
{
    if (m_object)
        g_object_ref(m_object);
}

// Delegating to the main constructor takes a fresh reference for the copy.
MimePart::MimePart(const MimePart &other)
    : MimePart(other.m_index, other.m_object, other.m_depth)
{
}

// Steals other's reference and leaves it with a null object, so its destructor releases nothing.
MimePart::MimePart(MimePart &&other) noexcept
    : m_index(std::move(other.m_index))
    , m_object(std::exchange(other.m_object, nullptr))
    , m_depth(other.m_depth)
{
}

// Copy-and-swap: other arrives by value, and the old values are released when it is destroyed.
MimePart &MimePart::operator=(MimePart other) noexcept
{
    std::swap(m_index, other.m_index);
    std::swap(m_object, other.m_object);
    std::swap(m_depth, other.m_depth);
    return *this;
}

MimePart::~MimePart()
{
    if (m_object)
        g_object_unref(m_object);
}

int MimePart::count() const
{
    // Reports no children at MaxDepth, so part() cannot descend past that depth through these
    // handles.
    if (!m_object || !GMIME_IS_MULTIPART(m_object) || m_depth >= MimeMessage::MaxDepth)
        return 0;
    return g_mime_multipart_get_count(GMIME_MULTIPART(m_object));
}

MimePart MimePart::part(int index) const
{
    // Out of range gives a default handle with no object and no index.
    if (index < 0 || index >= count())
        return {};
    return MimePart(m_index, g_mime_multipart_get_part(GMIME_MULTIPART(m_object), index), m_depth + 1);
}

bool MimePart::isType(const QString &type, const QString &subtype) const
{
    return m_object && hasType(m_object, type.toUtf8().constData(), subtype.toUtf8().constData());
}

bool MimePart::isMultipart() const
{
    return m_object && GMIME_IS_MULTIPART(m_object);
}

bool MimePart::isAttachment() const
{
    // Looks only at the disposition, unlike MimeIndex, which lists every non-body leaf as an
    // attachment.
    return m_object && dispositionOf(m_object) == QLatin1String("attachment");
}

bool MimePart::isMessage() const
{
    return m_object && GMIME_IS_MESSAGE_PART(m_object);
}

QString MimePart::contentType() const
{
    return m_object ? contentTypeOf(m_object) : QString();
}

QString MimePart::disposition() const
{
    return m_object ? dispositionOf(m_object) : QString();
}

QString MimePart::fileName() const
{
    if (!m_object)
        return {};
    // Names chosen by nameFiles come first; any other part gets its original name sanitised with
    // "file" as the fallback stem, e.g. "###" of type application/pdf gives "file.pdf", and a part
    // with no original name gets an empty one.
    const auto found = m_index->fileNames.find(m_object);
    if (found != m_index->fileNames.end())
        return found->second;
    const QString original = originalFileName();
    return original.isEmpty() ? QString() : safeFileName(original, contentType(), QStringLiteral("file"));
}

QString MimePart::originalFileName() const
{
    return m_object ? originalFileNameOf(m_object) : QString();
}

QString MimePart::name() const
{
    return m_object ? fromUtf8(g_mime_object_get_content_type_parameter(m_object, "name")) : QString();
}

std::optional<QString> MimePart::text() const
{
    return textOf(m_object);
}

// Counts decoded bytes by writing the whole part to a null stream; -1 for a non-leaf part and 0
// for one with no content.
qint64 MimePart::size() const
{
    if (!m_object || !GMIME_IS_PART(m_object))
        return -1;
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(m_object));
    if (!content)
        return 0;
    GMimeStream *counter = g_mime_stream_null_new();
    g_mime_data_wrapper_write_to_stream(content, counter);
    const qint64 size = qint64(GMIME_STREAM_NULL(counter)->written);
    g_object_unref(counter);
    return size;
}

bool MimePart::save(const QString &filePath, QString *error) const
{
    if (!m_object || !GMIME_IS_PART(m_object)) {
        if (error)
            *error = QStringLiteral("only a single part can be saved as a file");
        return false;
    }
    // Replacing mode, because the target may be a place other readers already look at.
    return writePart(m_object, filePath, error, PartFile::Replacing);
}

// ---- MimeMessage ----------------------------------------------------------

MimeMessage::MimeMessage()
    : MimeMessage(nullptr, 0)
{
}

MimeMessage::MimeMessage(GMimeMessage *message, int depth)
    : m_index(std::make_shared<MimeIndex>())
    , m_depth(depth)
{
    // A null message is replaced by a new empty one, so accessors always have a message; a given
    // message gets a reference of its own.
    if (message)
        g_object_ref(message);
    else
        message = g_mime_message_new(FALSE);
    m_index->message = message;
    m_index->rebuild(m_depth);
}

MimeMessage::~MimeMessage() = default;
MimeMessage::MimeMessage(MimeMessage &&other) noexcept = default;
MimeMessage &MimeMessage::operator=(MimeMessage &&other) noexcept = default;

// Records the error and returns false, so callers can write "return fail(...)".
bool MimeMessage::fail(const QString &error)
{
    m_lastError = error;
    return false;
}

bool MimeMessage::load(const QString &path)
{
    // Clearing first means every failure below leaves an empty message, not the one loaded before;
    // the new index is adopted only at the end.
    clear();
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("%1 is not a file").arg(path));
    QString reason;
    GMimeStream *stream = openFileStream(path, &reason);
    if (!stream)
        return fail(QStringLiteral("cannot open %1: %2").arg(path, reason));

    auto index = std::make_shared<MimeIndex>();
    index->parserOptions = g_mime_parser_options_new();
    // Raw 8-bit header text is read as UTF-8 when it is, else as Windows-1252.
    const char *fallbacks[] = {"utf-8", "windows-1252", "iso-8859-1", nullptr};
    g_mime_parser_options_set_fallback_charsets(index->parserOptions, fallbacks);
    // The callback receives index.get(), which lives as long as index; truncation is reported
    // while construct_message runs.
    g_mime_parser_options_set_warning_callback(index->parserOptions, parserWarning, index.get());

    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, index->parserOptions);
    g_object_unref(parser);

    if (!message)
        return fail(QStringLiteral("%1 is not a mail message (no header could be read)").arg(path));
    index->message = message;
    if (index->truncated)
        return fail(QStringLiteral("%1 is cut off (the message ends inside a part)").arg(path));
    // A message with no header fields at all is refused.
    if (g_mime_header_list_get_count(g_mime_object_get_header_list(GMIME_OBJECT(message))) == 0)
        return fail(QStringLiteral("%1 is not a mail message (it has no header)").arg(path));

    index->rebuild(0);
    m_index = std::move(index);
    m_draft.reset();
    m_depth = 0;
    m_lastError.clear();
    return true;
}

void MimeMessage::clear()
{
    m_draft.reset();
    m_index = std::make_shared<MimeIndex>();
    m_index->message = g_mime_message_new(FALSE);
    m_depth = 0;
    m_index->rebuild(m_depth);
}

int MimeMessage::headerCount() const
{
    // Assumes m_index is set, which every constructor, load and clear ensure.
    return g_mime_header_list_get_count(g_mime_object_get_header_list(GMIME_OBJECT(m_index->message)));
}

QString MimeMessage::headerName(int index) const
{
    // An out-of-range index gives a null string rather than failing.
    if (index < 0 || index >= headerCount())
        return {};
    GMimeHeader *header = g_mime_header_list_get_header_at(g_mime_object_get_header_list(GMIME_OBJECT(m_index->message)), index);
    return fromUtf8(g_mime_header_get_name(header));
}

QString MimeMessage::headerValue(int index) const
{
    if (index < 0 || index >= headerCount())
        return {};
    GMimeHeader *header = g_mime_header_list_get_header_at(g_mime_object_get_header_list(GMIME_OBJECT(m_index->message)), index);
    return fromUtf8(g_mime_header_get_value(header));
}

std::optional<QString> MimeMessage::header(const QString &name) const
{
    // nullopt tells an absent field from one that is present but empty.
    const char *value = g_mime_object_get_header(GMIME_OBJECT(m_index->message), name.toUtf8().constData());
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

std::optional<QString> MimeMessage::subject() const
{
    const char *subject = g_mime_message_get_subject(m_index->message);
    if (!subject)
        return std::nullopt;
    return QString::fromUtf8(subject);
}

std::optional<MimeAddress> MimeMessage::from() const
{
    // The first address in From, with groups flattened.
    const QList<MimeAddress> list = addressesOf(m_index->message, GMIME_ADDRESS_TYPE_FROM, "From");
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

QList<MimeAddress> MimeMessage::to() const
{
    return addressesOf(m_index->message, GMIME_ADDRESS_TYPE_TO, "To");
}

QList<MimeAddress> MimeMessage::cc() const
{
    return addressesOf(m_index->message, GMIME_ADDRESS_TYPE_CC, "Cc");
}

QList<MimeAddress> MimeMessage::bcc() const
{
    return addressesOf(m_index->message, GMIME_ADDRESS_TYPE_BCC, "Bcc");
}

QDateTime MimeMessage::date() const
{
    GDateTime *date = g_mime_message_get_date(m_index->message);
    if (!date)
        return {};
    // Keeps the header's own UTC offset; the GTimeSpan is in microseconds, so "+0200" gives 7200
    // seconds.
    const qint64 seconds = g_date_time_to_unix(date);
    const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
}

std::optional<QString> MimeMessage::textBody() const
{
    // nullopt when walk found no plain body.
    return textOf(m_index->plainBody);
}

std::optional<QString> MimeMessage::htmlBody() const
{
    return textOf(m_index->htmlBody);
}

bool MimeMessage::isMultipartReport() const
{
    // Looks only at the top-level part.
    GMimeObject *root = g_mime_message_get_mime_part(m_index->message);
    return root && hasType(root, "multipart", "report");
}

MimePart MimeMessage::root() const
{
    return MimePart(m_index, g_mime_message_get_mime_part(m_index->message), m_depth);
}

QList<MimeAttachment> MimeMessage::attachments() const
{
    QList<MimeAttachment> list;
    // Each entry copies the naming info and gets a handle sharing this index.
    for (const MimeIndex::Item &item : m_index->attachments) {
        list.append(item.info);
        list.last().part = MimePart(m_index, item.object, m_depth);
    }
    return list;
}

bool MimeMessage::saveAttachments(const QString &folder)
{
    // An existing folder is accepted and same-named files in it are overwritten. The loop stops at
    // the first failure, leaving the files already written.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    for (const MimeIndex::Item &item : m_index->attachments) {
        QString error;
        if (!writePart(item.object, folder + QLatin1Char('/') + item.info.fileName, &error, PartFile::InNewFolder))
            return fail(error);
    }
    return true;
}

QList<MimeAttachment> MimeMessage::relatedItems() const
{
    QList<MimeAttachment> list;
    for (const MimeIndex::Item &item : m_index->relatedItems) {
        list.append(item.info);
        list.last().part = MimePart(m_index, item.object, m_depth);
    }
    return list;
}

bool MimeMessage::unpackRelated(const QString &folder)
{
    // The flow: write each related item under folder/parts, map its lower-cased Content-ID to its
    // file name, rewrite the HTML body's "cid:" references to those files and write
    // folder/file.html.
    if (!m_index->related || m_index->relatedItems.empty())
        return fail(QStringLiteral("the message has no related parts"));
    const std::optional<QString> html = htmlBody();
    if (!html)
        return fail(QStringLiteral("the message has no HTML body"));
    const QString partsFolder = folder + QStringLiteral("/parts");
    if (!QDir().mkpath(partsFolder))
        return fail(QStringLiteral("cannot create the folder %1").arg(partsFolder));

    QHash<QString, QString> byContentId;
    for (const MimeIndex::Item &item : m_index->relatedItems) {
        QString error;
        if (!writePart(item.object, partsFolder + QLatin1Char('/') + item.info.fileName, &error, PartFile::InNewFolder))
            return fail(error);
        const QString contentId = fromUtf8(g_mime_object_get_content_id(item.object));
        // When two items share a Content-ID, the later one wins.
        if (!contentId.isEmpty())
            byContentId.insert(contentId.toLower(), item.info.fileName);
    }

    // One pass over the page; "cid:" URLs may be percent-encoded (RFC 2392).
    static const QRegularExpression reference(QStringLiteral("cid:([^\"'\\s<>()]+)"), QRegularExpression::CaseInsensitiveOption);
    QString page;
    qsizetype done = 0;
    // The pattern stops at quotes, whitespace, angle brackets and parentheses, so CSS url(cid:x)
    // works too. src="cid:logo%40x" becomes id "logo@x" and, when mapped to "logo.png",
    // src="parts/logo.png"; unknown ids are copied unchanged.
    for (auto it = reference.globalMatch(*html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString id = QUrl::fromPercentEncoding(match.captured(1).toUtf8()).toLower();
        const auto target = byContentId.constFind(id);
        if (target == byContentId.constEnd())
            continue;
        page += QStringView(*html).mid(done, match.capturedStart() - done);
        page += QStringLiteral("parts/") + *target;
        done = match.capturedEnd();
    }
    page += QStringView(*html).mid(done);

    ReplacingFile file(folder + QStringLiteral("/file.html"));
    const QByteArray bytes = page.toUtf8();
    if (!file.open() || file.file().write(bytes) != bytes.size() || !file.commit(false))
        return fail(file.errorString().isEmpty() ? QStringLiteral("cannot write %1/file.html").arg(folder) : file.errorString());
    return true;
}

int MimeMessage::attachedMessageCount() const
{
    return int(m_index->attachedMessages.size());
}

std::optional<MimeMessage> MimeMessage::attachedMessage(int index) const
{
    if (index < 0 || index >= attachedMessageCount())
        return std::nullopt;
    const MimeIndex::Attached &attached = m_index->attachedMessages[size_t(index)];
    // An attached message recorded past MaxDepth is not opened.
    if (attached.depth > MaxDepth)
        return std::nullopt;
    GMimeMessage *message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(attached.object));
    if (!message)
        return std::nullopt;
    // Each call parses a fresh index at the recorded depth; the parent link keeps this message's
    // index alive while the child exists.
    MimeMessage result(message, attached.depth);
    result.m_index->parent = m_index;
    return result;
}
