/*
 * Builds an outgoing mail message on the GMime message held in m_index and writes it to disk.
 * Address and header setters check names and values for control characters, then record failures
 * through fail() instead of passing bad text to GMime. Body setters and addAttachment keep their
 * parts in m_draft, and rebuildBody lays them out again into the message's MIME tree after each
 * change. save encodes the whole message for a 7-bit transport and writes it with CR LF line ends
 * through a ReplacingFile, which commits only on a complete write.
 */
#include "MimeIndex.h"

#include "platform/ReplacingFile.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

#include <unistd.h>

namespace {

// Tab is the only C0 character allowed, because header values may fold with it; DEL (0x7f) is
// rejected as well.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Header names must be printable ASCII without space or colon, so an empty name, "X Foo" or
// "X:Foo" is refused.
bool isHeaderName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.unicode() <= 32 || c.unicode() >= 127 || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

// An ASCII value of a field we add is written as given. The library would
// otherwise RFC 2047-encode a long word to keep the line short, and a field
// that machines read, such as a list of envelope addresses, would then arrive
// as "=?us-ascii?Q?...?=".
void writeAsciiValueAsGiven(GMimeObject *object, const QString &name, const QString &value)
{
    // A value with any non-ASCII character keeps GMime's own encoding, which the UTF-8 charset
    // passed by putHeader needs.
    for (const QChar c : value) {
        if (c.unicode() >= 0x80)
            return;
    }
    GMimeHeaderList *list = g_mime_object_get_header_list(object);
    const QByteArray wanted = name.toUtf8();
    // The search runs from the end, so it finds the header that was just appended or set, not an
    // earlier one with the same name.
    for (int i = g_mime_header_list_get_count(list) - 1; i >= 0; --i) {
        GMimeHeader *header = g_mime_header_list_get_header_at(list, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(header), wanted.constData()) == 0) {
            // The raw value carries its own leading blank and line end, which GMime otherwise adds
            // when it formats the header.
            g_mime_header_set_raw_value(header, (' ' + value.toLatin1() + '\n').constData());
            return;
        }
    }
}

// Mail text uses CR LF line ends; a text that already has them keeps one each.
QByteArray withCrlf(const QString &text)
{
    // Each line end is first reduced to a bare LF and only then widened, so "a\r\nb\rc\nd" becomes
    // "a\nb\nc\nd" and then "a\r\nb\r\nc\r\nd".
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normal.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return normal.toUtf8();
}

GMimeTextPart *newTextPart(const char *subtype, const QString &text)
{
    const QByteArray bytes = withCrlf(text);
    // The charset is chosen from the converted bytes: any byte at or above 128 means the UTF-8
    // text has a non-ASCII character.
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 128;
    GMimeTextPart *part = g_mime_text_part_new_with_subtype(subtype);
    g_mime_text_part_set_charset(part, ascii ? "us-ascii" : "utf-8");
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeDataWrapper *content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(GMIME_PART(part), content);
    // The part holds the content after set_content, so the local wrapper and stream references are
    // dropped here.
    g_object_unref(content);
    g_object_unref(stream);
    return part;
}

} // namespace

bool MimeMessage::addMailbox(int type, const QString &name, const QString &address)
{
    // An address of only blanks counts as empty.
    if (address.trimmed().isEmpty())
        return fail(QStringLiteral("empty address"));
    if (hasControlCharacter(name) || hasControlCharacter(address))
        return fail(QStringLiteral("control character in the address %1").arg(QString::fromLatin1(address.toUtf8().toPercentEncoding(" <>@"))));
    // From is cleared first so that a message has one sender; To, Cc and Bcc keep adding
    // mailboxes.
    if (type == GMIME_ADDRESS_TYPE_FROM)
        internet_address_list_clear(g_mime_message_get_from(m_index->message));
    const QByteArray utf8Name = name.toUtf8();
    // An empty display name is passed as null, so GMime writes the bare address.
    g_mime_message_add_mailbox(m_index->message, GMimeAddressType(type), name.isEmpty() ? nullptr : utf8Name.constData(),
                               address.toUtf8().constData());
    return true;
}

bool MimeMessage::setFrom(const QString &name, const QString &address)
{
    return addMailbox(GMIME_ADDRESS_TYPE_FROM, name, address);
}

bool MimeMessage::addTo(const QString &name, const QString &address)
{
    return addMailbox(GMIME_ADDRESS_TYPE_TO, name, address);
}

bool MimeMessage::addCc(const QString &name, const QString &address)
{
    return addMailbox(GMIME_ADDRESS_TYPE_CC, name, address);
}

bool MimeMessage::addBcc(const QString &name, const QString &address)
{
    return addMailbox(GMIME_ADDRESS_TYPE_BCC, name, address);
}

bool MimeMessage::addHeader(const QString &name, const QString &value)
{
    return putHeader(name, value, false);
}

bool MimeMessage::setHeader(const QString &name, const QString &value)
{
    return putHeader(name, value, true);
}

bool MimeMessage::putHeader(const QString &name, const QString &value, bool replace)
{
    if (!isHeaderName(name))
        return fail(QStringLiteral("invalid header name %1").arg(QString::fromLatin1(name.toUtf8().toPercentEncoding())));
    if (hasControlCharacter(value))
        return fail(QStringLiteral("control character in the value of %1").arg(name));
    GMimeObject *message = GMIME_OBJECT(m_index->message);
    const QByteArray utf8Name = name.toUtf8();
    const QByteArray utf8Value = value.toUtf8();
    if (replace)
        g_mime_object_set_header(message, utf8Name.constData(), utf8Value.constData(), "utf-8");
    else
        g_mime_object_append_header(message, utf8Name.constData(), utf8Value.constData(), "utf-8");
    // Runs after the header is stored so that it can replace the value GMime just encoded.
    writeAsciiValueAsGiven(message, name, value);
    return true;
}

void MimeMessage::setSubject(const QString &subject)
{
    QString oneLine = subject;
    // Unlike putHeader, setSubject cannot fail, so control characters become spaces instead of
    // being refused.
    for (QChar &c : oneLine) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    g_mime_message_set_subject(m_index->message, oneLine.toUtf8().constData(), "utf-8");
}

void MimeMessage::setDate(const QDateTime &date)
{
    // An invalid date leaves any earlier Date header unchanged.
    if (!date.isValid())
        return;
    // The instant is moved into a zone with the QDateTime's own UTC offset, so the Date header
    // shows the sender's offset and not UTC.
    GDateTime *utc = g_date_time_new_from_unix_utc(date.toSecsSinceEpoch());
    GTimeZone *zone = g_time_zone_new_offset(date.offsetFromUtc());
    GDateTime *local = g_date_time_to_timezone(utc, zone);
    g_mime_message_set_date(m_index->message, local);
    g_date_time_unref(local);
    g_time_zone_unref(zone);
    g_date_time_unref(utc);
}

void MimeMessage::setTextBody(const QString &text)
{
    if (!m_draft)
        m_draft = std::make_unique<Draft>();
    // The earlier text part is released before it is replaced; the draft owns one reference to
    // each of its parts.
    if (m_draft->text)
        g_object_unref(m_draft->text);
    m_draft->text = newTextPart("plain", text);
    rebuildBody();
}

void MimeMessage::setHtmlBody(const QString &html)
{
    if (!m_draft)
        m_draft = std::make_unique<Draft>();
    if (m_draft->html)
        g_object_unref(m_draft->html);
    m_draft->html = newTextPart("html", html);
    rebuildBody();
}

void MimeMessage::removeHtmlBody()
{
    // Nothing to do when there is no draft or no HTML part, so no rebuild happens.
    if (!m_draft || !m_draft->html)
        return;
    g_object_unref(m_draft->html);
    m_draft->html = nullptr;
    rebuildBody();
}

bool MimeMessage::addAttachment(const QString &filePath, const QString &contentType, const QString &fileName)
{
    const QFileInfo info(filePath);
    if (!info.isFile())
        return fail(QStringLiteral("attachment %1 is not a file").arg(filePath));
    QString reason;
    GMimeStream *stream = openFileStream(filePath, &reason);
    if (!stream)
        return fail(QStringLiteral("cannot open the attachment %1: %2").arg(filePath, reason));

    // With no content type given, the type is guessed from the file's extension alone, without
    // reading the file.
    QString type = contentType.isEmpty() ? QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name() : contentType;
    QStringList pieces = type.split(QLatin1Char('/'));
    // A type that is not exactly two valid tokens falls back to application/octet-stream; for
    // example "text/plain; charset=x" fails because the second piece has blanks.
    if (pieces.size() != 2 || !isHeaderName(pieces.at(0)) || !isHeaderName(pieces.at(1)))
        pieces = {QStringLiteral("application"), QStringLiteral("octet-stream")};
    GMimePart *part = g_mime_part_new_with_type(pieces.at(0).toUtf8().constData(), pieces.at(1).toUtf8().constData());
    GMimeDataWrapper *content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, content);
    g_object_unref(content);
    g_object_unref(stream);
    // Base64 carries every byte unchanged; the line-end conversion of the
    // writer only touches the encoded lines.
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_ATTACHMENT);
    QString name = fileName.isEmpty() ? info.fileName() : fileName;
    // Tab is replaced here too, unlike in header values, so the file name stays on one line.
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    g_mime_part_set_filename(part, name.toUtf8().constData());

    if (!m_draft)
        m_draft = std::make_unique<Draft>();
    // The draft takes over the reference from g_mime_part_new_with_type and keeps it until the
    // draft goes.
    m_draft->attachments.push_back(part);
    rebuildBody();
    return true;
}

// The body is laid out anew from the draft's parts after every change:
// text, or alternative(text, html), inside mixed when files are attached.
void MimeMessage::rebuildBody()
{
    // An HTML-only or attachment-only message still gets an empty plain text part, so the
    // alternative or mixed layout always has a first part.
    if (!m_draft->text)
        m_draft->text = newTextPart("plain", QString());
    GMimeObject *body = GMIME_OBJECT(m_draft->text);
    // This extra reference balances the unref after the part goes into a multipart or the message,
    // which leaves the draft's own reference intact.
    g_object_ref(body);
    if (m_draft->html) {
        GMimeMultipart *alternative = g_mime_multipart_new_with_subtype("alternative");
        g_mime_multipart_add(alternative, body);
        g_mime_multipart_add(alternative, GMIME_OBJECT(m_draft->html));
        g_object_unref(body);
        body = GMIME_OBJECT(alternative);
    }
    if (!m_draft->attachments.empty()) {
        GMimeMultipart *mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, body);
        for (GMimePart *attachment : m_draft->attachments)
            g_mime_multipart_add(mixed, GMIME_OBJECT(attachment));
        g_object_unref(body);
        body = GMIME_OBJECT(mixed);
    }
    g_mime_message_set_mime_part(m_index->message, body);
    g_object_unref(body);
    // The index is rebuilt after each layout so that it follows the new body tree.
    m_index->rebuild(m_depth);
}

bool MimeMessage::save(const QString &path)
{
    GMimeObject *message = GMIME_OBJECT(m_index->message);
    // Encoding before writing picks transfer encodings that keep every part within 7-bit lines.
    g_mime_object_encode(message, GMIME_ENCODING_CONSTRAINT_7BIT);

    ReplacingFile file(path);
    if (!file.open())
        return fail(file.errorString());
    // The stream gets a duplicate descriptor, because the GMime file stream closes its descriptor
    // when released and ReplacingFile still needs its own for commit().
    GMimeStream *stream = g_mime_stream_fs_new(::dup(file.handle()));
    GMimeFormatOptions *format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    // No flush: the stream writes straight to the file, which commit() syncs.
    const ssize_t written = g_mime_object_write_to_stream(message, format, stream);
    g_mime_format_options_free(format);
    g_object_unref(stream);
    if (written < 0)
        return fail(QStringLiteral("cannot write %1").arg(path));
    if (!file.commit())
        return fail(file.errorString());
    // A successful save clears any error left from earlier calls.
    m_lastError.clear();
    return true;
}
