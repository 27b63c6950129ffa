#include "emlConverter.h"

#include "mail/ImportLog.h"
#include "mail/ReceivedMailWriter.h"
#include "mail/StoredPerson.h"
#include "formats/HtmlText.h"
#include "relay/ReceivedMailInbox.h"
#include "store/AttachmentDirectory.h"
#include "store/Context.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

// What a converter and the converters of its attached messages share: the
// first failure, and the folders made on disk.
struct emlConverter::Shared
{
    QString failure;
    QStringList createdFolders;
};

namespace {

const QString relayIdHeader = QStringLiteral("X-HBK-ID");

// What tells two received files apart: their bytes, as a digest. Empty when
// the file cannot be read whole (none for an attached message).
QString fileDigest(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}
const QString bigMailHeader = QStringLiteral("X-BigMail");
const QString attachedMessageType = QStringLiteral("message/rfc822");

// Names the Application Support layout uses itself. A received message whose
// id is one of them must not have its attachments put there (into "outbound"
// they would even be sent).
bool isLayoutName(const QString &name)
{
    static const QSet<QString> names{
        ReceivedMailInbox::folderName(),    QStringLiteral("outbound"),          QStringLiteral("qport.sqlite"),
        QStringLiteral("qport.sqlite-wal"), QStringLiteral("qport.sqlite-shm"),  QStringLiteral("qport.lock"),
        QStringLiteral("net.ini"),          QStringLiteral("net.plist"),         QStringLiteral("net.ini.bz2"),
        QStringLiteral("net_temp.ini"),     QStringLiteral("net.backup"),        QStringLiteral("weather.sqldb"),
        QStringLiteral("weather.json"),     QStringLiteral("weather.json.bz2"),  QStringLiteral("incoming_weather.bz2"),
        QStringLiteral("incoming_weather.json"), QStringLiteral("weather_stations.plist")};
    return names.contains(name.toLower());
}

QString labelFor(const QString &given, const QString &fileName)
{
    return given.isEmpty() ? fileName : given;
}

// The names a message is stored with when it gives none: a missing name is
// said to be missing, an empty one is the address.
ReceivedPerson personFrom(const MimeAddress &entry, const QString &noAddress, const QString &noName)
{
    const QString address = entry.address.isEmpty() ? noAddress : entry.address;
    return {entry.name ? (entry.name->isEmpty() ? address : *entry.name) : noName, address};
}

QList<ReceivedPerson> peopleFrom(const QList<MimeAddress> &entries, const QString &noAddress)
{
    QList<ReceivedPerson> people;
    people.reserve(entries.size());
    for (const MimeAddress &entry : entries)
        people.append(personFrom(entry, noAddress, StoredPerson::noRecipientName));
    return people;
}

} // namespace

// ---- Making converters ----------------------------------------------------

emlConverter::emlConverter(Settings settings, MimeMessage *email, std::unique_ptr<MimeMessage> ownEmail, QString filePath,
                           int depth, std::shared_ptr<Shared> shared)
    : m_settings(std::move(settings))
    , m_email(email ? email : ownEmail.get())
    , m_ownEmail(std::move(ownEmail))
    , m_filePath(std::move(filePath))
    , m_isAttachedMessage(depth > 0)
    , m_depth(depth)
    , m_shared(std::move(shared))
{
}

emlConverter::~emlConverter() = default;

emlConverter::Settings emlConverter::settingsFor(const ImportEnvironment &environment)
{
    return {environment.applicationSupport};
}

ReceivedMail emlConverter::parseFile(const QString &path, const Settings &settings, MimeMessage *emailObject)
{
    std::unique_ptr<MimeMessage> own;
    if (!emailObject) {
        own = std::make_unique<MimeMessage>();
        emailObject = own.get();
    }
    if (!emailObject->load(path)) {
        ReceivedMail mail;
        mail.filePath = path;
        mail.vanished = !QFileInfo::exists(path);
        QFile file(path);
        mail.notMail = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
        mail.failure = emailObject->lastError();
        qCWarning(lcImport).noquote() << mail.failure;
        return mail;
    }
    ReceivedMail mail = emlConverter(settings, emailObject, nullptr, path, 0, std::make_shared<Shared>()).parseMail();
    // The parsed message holds the file open; it is not needed any more.
    emailObject->clear();
    return mail;
}

std::unique_ptr<emlConverter> emlConverter::initWithPath(const QString &path, MimeMessage *emailObject,
                                                         const ImportEnvironment &environment)
{
    std::unique_ptr<MimeMessage> own;
    if (!emailObject) {
        own = std::make_unique<MimeMessage>();
        emailObject = own.get();
    }
    if (!emailObject->load(path)) {
        qCWarning(lcImport).noquote() << emailObject->lastError();
        return nullptr;
    }
    return std::unique_ptr<emlConverter>(new emlConverter(settingsFor(environment), emailObject, std::move(own), path, 0,
                                                          std::make_shared<Shared>()));
}

std::unique_ptr<emlConverter> emlConverter::initWithEMail(MimeMessage email, const ImportEnvironment &environment)
{
    return std::unique_ptr<emlConverter>(new emlConverter(settingsFor(environment), nullptr,
                                                          std::make_unique<MimeMessage>(std::move(email)), QString(), 1,
                                                          std::make_shared<Shared>()));
}

// ---- Failures ---------------------------------------------------------------

bool emlConverter::fail(const QString &reason)
{
    if (m_shared->failure.isEmpty())
        m_shared->failure = reason;
    return false;
}

// The message body is not logged: it is the user's mail.
void emlConverter::logFailure() const
{
    qCWarning(lcImport).noquote() << "processEML exception" << m_shared->failure;
    qCWarning(lcImport).noquote() << "subject:" << m_email->subject().value_or(QString());
    qCWarning(lcImport).noquote() << "filepath:" << m_filePath;
}

// ---- Both steps at once -------------------------------------------------------

bool emlConverter::processEML()
{
    if (!m_moc) {
        qCWarning(lcImport) << "processEML without a store context";
        return false;
    }
    m_stored = Message_qPort();
    if (m_isAttachedMessage) {
        ReceivedMail leftover;
        const std::optional<ReceivedMessage> parsed = parseMessage();
        const std::optional<Message_qPort> stored =
            parsed ? ReceivedMailWriter(*m_moc).insertAttached(*parsed) : std::nullopt;
        if (!parsed)
            logFailure();
        if (!stored) {
            leftover.createdFolders = m_shared->createdFolders;
            leftover.removeCreatedFolders();
            return false;
        }
        m_stored = *stored;
        return true;
    }
    // The conversion is a unit of work of its own: undoing a failed one
    // leaves every other unsaved change in the store alone.
    ReceivedMail mail = parseMail();
    UnitOfWork conversion(*m_moc);
    const ReceivedMailWriter::Result result = ReceivedMailWriter(conversion).insert(mail);
    if (result.outcome == ReceivedMailWriter::AlreadyStored)
        mail.removeCreatedFolders();
    const bool converted = result.outcome == ReceivedMailWriter::Stored || result.outcome == ReceivedMailWriter::AlreadyStored;
    if (result.outcome != ReceivedMailWriter::Failed && conversion.commit()) {
        m_stored = m_moc->adopt(result.message);
        return converted;
    }
    if (result.outcome != ReceivedMailWriter::Failed)
        qCWarning(lcImport).noquote() << "save error" << conversion.lastError();
    conversion.rollback();
    mail.removeCreatedFolders();
    return false;
}

// ---- The parse ----------------------------------------------------------------

ReceivedMail emlConverter::parseMail()
{
    ReceivedMail mail;
    mail.filePath = m_filePath;
    mail.loaded = true;
    mail.digest = fileDigest(m_filePath);
    mail.relayId = relayId();
    bool onlyCarriesItsSummary = false;
    for (int i = 0; i < m_email->headerCount(); ++i) {
        if (!m_email->headerName(i).contains(bigMailHeader))
            continue;
        const QString value = m_email->headerValue(i);
        qCInfo(lcImport).noquote() << QStringLiteral("header %1 is a bigmail header (%2)").arg(i).arg(value);
        const std::optional<BigMailSummary> summary = BigMailSummary::parse(value);
        if (!summary) {
            fail(QStringLiteral("a big-mail summary has fewer than six fields: %1").arg(value));
            logFailure();
            mail.summaries.clear();
            mail.failure = m_shared->failure;
            return mail;
        }
        qCInfo(lcImport).noquote() << "bigmail id is" << summary->messageId;
        // Only the id field tells which message a summary stands for; the id
        // may well occur in another message's date, size or subject.
        onlyCarriesItsSummary = onlyCarriesItsSummary || (mail.relayId && summary->messageId == *mail.relayId);
        mail.summaries.append(*summary);
    }
    if (onlyCarriesItsSummary)
        return mail;
    if (!mail.relayId)
        qCInfo(lcImport).noquote() << "no X-HBK-ID for" << QFileInfo(m_filePath).fileName();
    mail.message = parseMessage();
    mail.createdFolders = m_shared->createdFolders;
    if (!mail.message) {
        logFailure();
        mail.failure = m_shared->failure;
        mail.removeCreatedFolders();
    }
    return mail;
}

// A blank id counts as none: an empty text is contained in every summary and
// would match stored messages without an id.
std::optional<QString> emlConverter::relayId() const
{
    const QString id = m_email->header(relayIdHeader).value_or(QString()).trimmed();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

std::optional<ReceivedMessage> emlConverter::parseMessage()
{
    ReceivedMessage message;
    message.dateSent = m_email->date();
    message.subject = m_email->subject().value_or(QString());
    readPeople(message);
    if (!addBodyTo(message))
        return std::nullopt;
    return message;
}

void emlConverter::readPeople(ReceivedMessage &message) const
{
    const std::optional<MimeAddress> from = m_email->from();
    message.sender = personFrom(from.value_or(MimeAddress()), StoredPerson::noSenderAddress, StoredPerson::noSenderName);
    message.to = peopleFrom(m_email->to(), StoredPerson::noToAddress);
    message.cc = peopleFrom(m_email->cc(), StoredPerson::noCcAddress);
    message.bcc = peopleFrom(m_email->bcc(), StoredPerson::noCcAddress);
}

// ---- The message page ---------------------------------------------------------

bool emlConverter::addBodyTo(ReceivedMessage &message)
{
    const MimePart root = m_email->root();
    const QString contentType = root.contentType();
    const QList<MimeAttachment> attachments = m_email->attachments();
    m_numAttachments = int(attachments.size());
    const int relatedCount = m_email->relatedCount();

    if (contentType.split(u'/').size() != 2)
        addPlainTextToResultString(root.text());
    const bool digest = contentType == QLatin1String("multipart/digest");
    const bool report = m_email->isMultipartReport();

    if (root.isText()) {
        addTextRoot(root);
    } else {
        if ((m_numAttachments > 0 || relatedCount > 0) && !ensureAttachmentFolder(message))
            return false;
        if (relatedCount > 0 && !addRelatedItems(message, attachments, root))
            return false;
        if (m_numAttachments > 0 && !addAttachments(message, attachments, root))
            return false;
        if (root.isMultipart()) {
            if (root.isMixed() || digest || report) {
                processMixedPart(root);
            } else if (root.isAlternative()) {
                const int count = root.count();
                if (!processAlternativePart(root.part(count - 1)) && !processAlternativePart(root.part(0))) {
                    qCInfo(lcImport).noquote() << "can't handle this part, it keeps failing?" << root.part(0).contentType();
                    addPlainTextToResultString(QStringLiteral("Unknown mime type %1").arg(contentType));
                }
            } else if (!root.isRelated()) {
                addPlainTextToResultString(QStringLiteral("Unknown mime type %1").arg(contentType));
            }
        }
        if (!addAttachedMessages(message))
            return false;
    }

    message.page = m_resultString.html();
    message.plainText = root.isHtml() ? std::optional<QString>(makePlainTextBody(message.page)) : m_email->textBody();
    return true;
}

void emlConverter::addTextRoot(const MimePart &root)
{
    if (root.isPlainText())
        addPlainTextToResultString(m_email->textBody());
    else if (root.isHtml())
        addHTMLToResultString(m_email->htmlBody() ? m_email->htmlBody() : htmlBodyOfFile());
    else
        addPlainTextToResultString(QStringLiteral("Unknown format type %1").arg(root.contentType()));
}

// An HTML root the library gives no body for: the text between "<body>" and
// "</body>" of the file itself, when it is plain ASCII.
std::optional<QString> emlConverter::htmlBodyOfFile() const
{
    QFile file(m_filePath);
    if (m_filePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    }
    const QString text = QString::fromLatin1(bytes);
    qsizetype start = text.indexOf(QLatin1String("<body>"));
    if (start < 0)
        return std::nullopt;
    start += 6;
    qsizetype end = text.indexOf(QLatin1String("</body>"), start);
    if (end < 0)
        end = text.size() - 1;
    return text.mid(start, qMax<qsizetype>(0, end - start));
}

bool emlConverter::addRelatedItems(ReceivedMessage &message, const QList<MimeAttachment> &attachments,
                                   const MimePart &root)
{
    // Without an HTML body there is no page to unpack; the items are left out.
    if (!m_email->htmlBody())
        return true;
    if (!m_email->unpackRelated(m_attachmentDir))
        return fail(QStringLiteral("cannot unpack the related parts: %1").arg(m_email->lastError()));
    const QString partsFolder = m_attachmentDir + QStringLiteral("/parts");
    message.folderPath = partsFolder;
    m_folderIsParts = true;
    for (const QString &name : QDir(partsFolder).entryList(QDir::Files, QDir::Name))
        message.attachments.append({name, QString()});
    m_relatedRows = int(message.attachments.size());

    QFile file(m_attachmentDir + QStringLiteral("/file.html"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString page = utf8(bytes);
    if (utf8.hasError())
        page = QString::fromLatin1(bytes);
    const QString folderName = attachmentFolderName();
    if (!page.contains(QLatin1String("parts"))) {
        for (const MimeAttachment &item : attachments) {
            const QString label = labelFor(item.originalName, item.fileName);
            if (root.disposition() == QLatin1String("inline") && root.isImage())
                m_resultString.addElement(MessagePage::inlineImage(folderName, root.fileName()));
            else if (root.disposition() != QLatin1String("inline") && root.isImage())
                m_resultString.addElement(MessagePage::attachmentLink(folderName, root.fileName(), root.contentType(),
                                                                      labelFor(root.name(), root.fileName())));
            else
                m_resultString.addElement(MessagePage::attachmentLink(folderName, item.fileName, item.contentType, label));
        }
    }
    // On the page as received: in the cleaned page every empty attribute
    // value is written as "" and would lose its closing quote.
    page.replace(QLatin1String("\"\""), QLatin1String("\""));
    m_resultString.addUnpackedPage(page, folderName);
    return true;
}

bool emlConverter::addAttachments(ReceivedMessage &message, const QList<MimeAttachment> &attachments,
                                  const MimePart &root)
{
    useWholeFolder(message);
    if (!m_email->saveAttachments(m_attachmentDir))
        return fail(QStringLiteral("cannot save the attachments: %1").arg(m_email->lastError()));
    for (const MimeAttachment &item : attachments)
        message.attachments.append({item.fileName, item.contentType});
    if (root.isMultipart())
        return true;
    qCInfo(lcImport) << "not multipart but has attachments, so add them to the result string";
    const QString type = root.contentType();
    if (root.isImage())
        m_resultString.addElement(MessagePage::inlineImage(attachmentFolderName(), root.fileName()));
    else if (!type.isEmpty() && !type.contains(QLatin1String("message")))
        m_resultString.addElement(attachmentLinkFor(root));
    return true;
}

bool emlConverter::addAttachedMessages(ReceivedMessage &message)
{
    for (int i = 0; i < m_email->attachedMessageCount(); ++i) {
        std::optional<MimeMessage> attached = m_email->attachedMessage(i);
        if (!attached)
            continue;
        if (m_depth >= MaxAttachedDepth) {
            if (!keepAttachedMessageAsFile(message, std::move(*attached), i))
                return false;
            continue;
        }
        emlConverter converter(m_settings, nullptr, std::make_unique<MimeMessage>(std::move(*attached)), QString(),
                               m_depth + 1, m_shared);
        std::optional<ReceivedMessage> parsed = converter.parseMessage();
        if (!parsed)
            return false;
        m_resultString.addElement(MessagePage::attachedMessageLink(parsed->subject));
        message.attached.push_back(std::move(*parsed));
    }
    return true;
}

// Nesting this deep is kept as it came: the attached message is saved as an
// ".eml" file beside the attachments and linked like one.
bool emlConverter::keepAttachedMessageAsFile(ReceivedMessage &message, MimeMessage attached, int index)
{
    if (!ensureAttachmentFolder(message))
        return false;
    useWholeFolder(message);
    const QString stem = QStringLiteral("attached-message-%1").arg(index + 1);
    QString name = stem + QStringLiteral(".eml");
    for (int n = 1; QFileInfo::exists(m_attachmentDir + u'/' + name); ++n)
        name = QStringLiteral("%1-%2.eml").arg(stem).arg(n);
    if (!attached.save(m_attachmentDir + u'/' + name))
        return fail(QStringLiteral("cannot keep an attached message: %1").arg(attached.lastError()));
    message.attachments.append({name, attachedMessageType});
    m_resultString.addElement(MessagePage::attachmentLink(attachmentFolderName(), name, attachedMessageType,
                                                          labelFor(attached.subject().value_or(QString()), name)));
    return true;
}

void emlConverter::stringForMimeObject(const MimePart &part)
{
    const QString type = part.contentType();
    const QString folderName = attachmentFolderName();
    if (part.isAttachment()) {
        if (part.isImage())
            m_resultString.addElement(MessagePage::inlineImage(folderName, part.fileName()));
        else if (!type.isEmpty() && !type.contains(QLatin1String("message")))
            m_resultString.addElement(attachmentLinkFor(part));
        return;
    }
    if (part.isAlternative()) {
        const int count = part.count();
        if (count == 0)
            return;
        // The last alternative is the richest. Received plain text is escaped
        // like every other plain text; a file is linked like any other part.
        const MimePart last = part.part(count - 1);
        if (last.isMultipart() || !last.isText())
            stringForMimeObject(last);
        else if (last.isPlainText())
            addPlainTextToResultString(last.text());
        else
            addHTMLToResultString(last.text());
        return;
    }
    if (part.isRelated())
        return;
    // Any other multipart (signed, digest, ...) shows what it holds.
    if (part.isMultipart()) {
        processMixedPart(part);
        return;
    }
    if (part.isText()) {
        if (part.isPlainText())
            addPlainTextToResultString(part.text());
        else
            addHTMLToResultString(part.text());
        return;
    }
    if (type.isEmpty() || type.contains(QLatin1String("message")))
        return;
    if (part.disposition() == QLatin1String("inline")) {
        if (part.isImage())
            m_resultString.addElement(MessagePage::inlineImage(folderName, part.fileName()));
        else
            m_resultString.addElement(attachmentLinkFor(part));
        return;
    }
    m_resultString.addElement(
        MessagePage::attachmentLink(folderName, part.fileName(), type, labelFor(part.name(), part.fileName())));
}

void emlConverter::processMixedPart(const MimePart &part)
{
    for (int i = 0; i < part.count(); ++i)
        stringForMimeObject(part.part(i));
}

bool emlConverter::processAlternativePart(const MimePart &part)
{
    if (part.isHtml()) {
        addHTMLToResultString(part.text());
        return true;
    }
    if (part.isPlainText()) {
        addPlainTextToResultString(part.text());
        return true;
    }
    if (part.isMixed()) {
        processMixedPart(part);
        return true;
    }
    if (part.isRelated()) {
        qCInfo(lcImport).noquote() << QStringLiteral("we should have already handled this in the last method, in %1.")
                                         .arg(m_filePath);
        return true;
    }
    qCInfo(lcImport).noquote() << "Unknown mime type" << part.contentType();
    return false;
}

void emlConverter::addPlainTextToResultString(const std::optional<QString> &text)
{
    if (text)
        m_resultString.addPlainText(*text);
}

void emlConverter::addHTMLToResultString(const std::optional<QString> &html)
{
    if (html)
        m_resultString.addReceivedHTML(*html, attachmentFolderName());
}

QString emlConverter::attachmentLinkFor(const MimePart &part) const
{
    return MessagePage::attachmentLink(attachmentFolderName(), part.fileName(), part.contentType(),
                                       labelFor(part.originalFileName(), part.fileName()));
}

// ---- The attachment folder ----------------------------------------------------

// The folder of a received message is named after its id (the file name less
// ".eml"); an attached message's, or one whose id is not a safe file name, is
// a name of the layout itself, or is taken already, gets a new UUID. The
// folder is always made new here, so a message that is not stored after all
// takes nothing with it when its folder goes, and no other message's files
// are ever written over.
bool emlConverter::createUUIDDirectory()
{
    if (!m_attachmentDir.isEmpty())
        return true;
    QString name;
    if (!m_isAttachedMessage) {
        name = QFileInfo(m_filePath).fileName();
        name.chop(4);
    }
    QString path;
    if (!name.isEmpty() && !isLayoutName(name))
        path = AttachmentDirectory::newPath(m_settings.applicationSupport, name);
    QDir root;
    if (path.isEmpty() || !root.mkdir(path)) {
        path = AttachmentDirectory::newPath(m_settings.applicationSupport);
        if (!root.mkpath(m_settings.applicationSupport) || !root.mkdir(path)) {
            qCWarning(lcImport) << "can't create folder for attachments";
            m_attachmentDir.clear();
            return false;
        }
    }
    m_shared->createdFolders.append(path);
    m_attachmentDir = path;
    return true;
}

// The folder, made once. Attachment files are the only copy once the file is
// deleted, so a folder that cannot be made fails the conversion (the file
// stays and is tried again later).
bool emlConverter::ensureAttachmentFolder(ReceivedMessage &message)
{
    if (m_hasFolder)
        return true;
    if (!createUUIDDirectory())
        return fail(QStringLiteral("can't create folder for attachments"));
    message.folderPath = m_attachmentDir;
    m_hasFolder = true;
    return true;
}

// Points the folder at the message folder itself (it may point at its
// "parts"); the related items' entries then name their files "parts/<name>",
// so every entry still names a file that is there.
void emlConverter::useWholeFolder(ReceivedMessage &message)
{
    if (!m_folderIsParts)
        return;
    message.folderPath = m_attachmentDir;
    m_folderIsParts = false;
    for (int i = 0; i < m_relatedRows; ++i)
        message.attachments[i].name.prepend(QStringLiteral("parts/"));
}

QString emlConverter::attachmentFolderName() const
{
    return QFileInfo(m_attachmentDir).fileName();
}

QString emlConverter::makePlainTextBody(const QString &page) const
{
    return HtmlText::toPlainText(page).trimmed();
}
