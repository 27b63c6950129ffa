#include "emlConverter.h"

#include "common/MessageStatus.h"
#include "mail/BigMailSummary.h"
#include "platform/Bundle.h"
#include "platform/HtmlText.h"
#include "platform/SafeFileName.h"
#include "relay/RelayLog.h"
#include "store/AttachmentDirectory.h"
#include "store/Context.h"
#include "store/Mail.h"
#include "store/Mailbox.h"
#include "store/addressee.h"
#include "store/ccAddressee.h"
#include "store/fromAddress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

// What a converter and the converters of its attached messages share: the
// first failure, and the folders made on disk, which go again when the
// conversion is discarded.
struct emlConverter::Shared
{
    QString failure;
    QStringList createdFolders;
};

namespace {

const QString relayIdHeader = QStringLiteral("X-HBK-ID");
const QString bigMailHeader = QStringLiteral("X-BigMail");
const QString attachedMessageType = QStringLiteral("message/rfc822");

// Names the Application Support layout uses itself. A received message whose
// id is one of them must not have its attachments put there (into "outbound"
// they would even be sent).
bool isLayoutName(const QString &name)
{
    static const QSet<QString> names{
        QStringLiteral("inbound"),          QStringLiteral("outbound"),          QStringLiteral("qport.sqlite"),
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

} // namespace

// ---- Making converters ----------------------------------------------------

emlConverter::emlConverter(const ImportEnvironment &environment, MimeMessage *email, std::unique_ptr<MimeMessage> ownEmail,
                           QString filePath, int depth, std::shared_ptr<Shared> shared)
    : m_env(environment)
    , m_email(email ? email : ownEmail.get())
    , m_ownEmail(std::move(ownEmail))
    , m_filePath(std::move(filePath))
    , m_isAttachedMessage(depth > 0)
    , m_depth(depth)
    , m_shared(std::move(shared))
{
}

emlConverter::~emlConverter() = default;

std::unique_ptr<emlConverter> emlConverter::initWithPath(const QString &path, MimeMessage *emailObject,
                                                         const ImportEnvironment &environment)
{
    std::unique_ptr<MimeMessage> own;
    if (!emailObject) {
        own = std::make_unique<MimeMessage>();
        emailObject = own.get();
    }
    if (!emailObject->load(path)) {
        qCWarning(lcRelay).noquote() << emailObject->lastError();
        return nullptr;
    }
    return std::unique_ptr<emlConverter>(
        new emlConverter(environment, emailObject, std::move(own), path, 0, std::make_shared<Shared>()));
}

std::unique_ptr<emlConverter> emlConverter::initWithEMail(MimeMessage email, const ImportEnvironment &environment)
{
    return attachedMessageConverter(environment, std::move(email), 1, std::make_shared<Shared>());
}

std::unique_ptr<emlConverter> emlConverter::attachedMessageConverter(const ImportEnvironment &environment, MimeMessage email,
                                                                     int depth, std::shared_ptr<Shared> shared)
{
    return std::unique_ptr<emlConverter>(new emlConverter(environment, nullptr, std::make_unique<MimeMessage>(std::move(email)),
                                                          QString(), depth, std::move(shared)));
}

// ---- Failures ---------------------------------------------------------------

bool emlConverter::fail(const QString &reason)
{
    if (m_shared->failure.isEmpty())
        m_shared->failure = reason;
    return false;
}

bool emlConverter::storeFailed()
{
    return fail(QStringLiteral("the store refused a change: %1").arg(m_moc->lastError()));
}

void emlConverter::discard()
{
    m_moc->rollback();
    for (const QString &folder : std::as_const(m_shared->createdFolders))
        QDir(folder).removeRecursively();
    m_shared->createdFolders.clear();
    m_message = Message_qPort();
}

// The message body is not logged: it is the user's mail.
bool emlConverter::abandon()
{
    qCWarning(lcRelay).noquote() << "processEML exception" << m_shared->failure;
    qCWarning(lcRelay).noquote() << "subject:" << m_email->subject().value_or(QString());
    qCWarning(lcRelay).noquote() << "filepath:" << m_filePath;
    discard();
    return false;
}

// ---- Import -----------------------------------------------------------------

bool emlConverter::processEML()
{
    if (!m_moc) {
        qCWarning(lcRelay) << "processEML without a store context";
        return false;
    }
    if (m_isAttachedMessage) {
        const std::optional<Message_qPort> made = createMessage();
        if (!made)
            return false;
        m_message = *made;
        return true;
    }
    // The conversion is a unit of work of its own: undoing a failed one
    // leaves every other unsaved change in the store alone.
    Context *const outer = m_moc;
    UnitOfWork conversion(*outer);
    m_moc = &conversion;
    const bool converted = convertMessage();
    m_moc = outer;
    m_message = outer->adopt(m_message);
    return converted;
}

bool emlConverter::convertMessage()
{
    const std::optional<QString> xid = relayId();
    QStringList summaries;
    for (int i = 0; i < m_email->headerCount(); ++i) {
        if (!m_email->headerName(i).contains(bigMailHeader))
            continue;
        summaries.append(m_email->headerValue(i));
        qCInfo(lcRelay).noquote() << QStringLiteral("header %1 is a bigmail header (%2)").arg(i).arg(summaries.last());
    }
    bool onlyCarriesItsSummary = false;
    for (const QString &summary : std::as_const(summaries)) {
        bool carriesThisMessage = false;
        if (!processBigMailHeader(summary, xid, &carriesThisMessage))
            return abandon();
        onlyCarriesItsSummary = onlyCarriesItsSummary || carriesThisMessage;
    }
    if (!summaries.isEmpty() && !m_moc->save())
        qCWarning(lcRelay).noquote() << "failed to save bigmail? error is" << m_moc->lastError();

    if (!onlyCarriesItsSummary) {
        const std::optional<Message_qPort> made = createMessage();
        if (!made)
            return abandon();
        m_message = *made;
    }
    if (!m_moc->save()) {
        qCWarning(lcRelay).noquote() << "save error" << m_moc->lastError();
        discard();
        return false;
    }
    return true;
}

// A blank id counts as none: an empty text is contained in every summary and
// would match stored messages without an id.
std::optional<QString> emlConverter::relayId() const
{
    const QString id = m_email->header(relayIdHeader).value_or(QString()).trimmed();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

Mailbox emlConverter::mailboxAtIndex(int index)
{
    const Mail account = Mail::first(*m_moc);
    return account.isNull() ? Mailbox() : account.mailboxAtIndex(index);
}

bool emlConverter::processBigMailHeader(const QString &summary, const std::optional<QString> &xid, bool *carriesThisMessage)
{
    const std::optional<BigMailSummary> parsed = BigMailSummary::parse(summary);
    if (!parsed)
        return fail(QStringLiteral("a big-mail summary has fewer than six fields: %1").arg(summary));
    qCInfo(lcRelay).noquote() << "bigmail id is" << parsed->messageId;
    // Only the id field tells which message a summary stands for; the id may
    // well occur in another message's date, size or subject.
    *carriesThisMessage = xid && parsed->messageId == *xid;
    if (messageDoesExist(parsed->messageId)) {
        qCInfo(lcRelay) << "bigmail header already exists";
        return true;
    }
    // The stub is kept; asking the relay for it by this id is refused later.
    SafeFileName::check(parsed->messageId, "big-mail id");

    const Mailbox bigMail = mailboxAtIndex(Mailbox::BigMail);
    if (!bigMail.isValid())
        return fail(QStringLiteral("there is no \"Big Mail\" folder"));
    const auto stub = m_moc->insert<Message_qPort>();
    const auto recipient = m_moc->insert<addressee>();
    const auto sender = m_moc->insert<fromAddress>();
    const bool stored = stub.isValid() && recipient.isValid() && sender.isValid()
                        && stub.setStatus(MessageStatus::Unread) && stub.setXID(parsed->messageId) && recipient.setName(parsed->recipient)
                        && recipient.setEmailAddress(parsed->recipient) && recipient.setMessage(stub)
                        && sender.setName(parsed->senderName) && sender.setEmailAddress(parsed->senderAddress)
                        && stub.setFromAddressee(sender) && stub.setMessageSize(parsed->size)
                        && stub.setDateSent(parsed->date) && stub.setDateReceived(QDateTime::currentDateTime())
                        && stub.setSubjectLine(parsed->subject) && stub.setMailbox(bigMail);
    return stored || storeFailed();
}

bool emlConverter::messageDoesExist(const QString &xid)
{
    const QList<Message_qPort> copies = Message_qPort::withXID(*m_moc, xid);
    if (copies.isEmpty())
        return false;
    qCInfo(lcRelay).noquote() << QStringLiteral("message exists in %1 copies").arg(copies.size());
    const Mailbox inbox = mailboxAtIndex(Mailbox::Inbox);
    for (qsizetype i = copies.size() - 1; i >= 0; --i) {
        if (copies.at(i).mailbox().isNull() && inbox.isValid())
            copies.at(i).setMailbox(inbox);
    }
    return true;
}

// None on failure; a none handle when the message is in the store already.
std::optional<Message_qPort> emlConverter::createMessage()
{
    std::optional<QString> xid;
    Mailbox inbox;
    if (!m_isAttachedMessage) {
        xid = relayId();
        if (!xid)
            qCInfo(lcRelay).noquote() << "no X-HBK-ID for" << QFileInfo(m_filePath).fileName();
        else if (messageDoesExist(*xid))
            return Message_qPort();
        inbox = mailboxAtIndex(Mailbox::Inbox);
        if (!inbox.isValid()) {
            fail(QStringLiteral("there is no Inbox"));
            return std::nullopt;
        }
    }

    const auto message = m_moc->insert<Message_qPort>();
    const bool stored = message.isValid()
                        && (m_isAttachedMessage
                                ? message.setStatus(MessageStatus::Read)
                                : message.setMailbox(inbox) && message.setStatus(MessageStatus::Unread))
                        && (!xid || message.setXID(*xid)) && message.setDateSent(m_email->date())
                        && message.setDateReceived(QDateTime::currentDateTime())
                        && message.setSubjectLine(m_email->subject().value_or(QString()));
    if (!stored) {
        storeFailed();
        return std::nullopt;
    }
    if (!fillSenderAndRecipients(message) || !addBodyTo(message))
        return std::nullopt;
    return message;
}

// The mail library cannot tell an address without a display name from one
// with an empty name; both are listed by their address.
bool emlConverter::fillSenderAndRecipients(const Message_qPort &message)
{
    const std::optional<MimeAddress> from = m_email->from();
    const QString senderAddress = from && !from->address.isEmpty() ? from->address
                                                                   : QStringLiteral("No from email address specified");
    const QString senderName = !from ? QStringLiteral("No from name found") : from->name.value_or(senderAddress);
    const auto sender = m_moc->insert<fromAddress>();
    if (!sender.isValid() || !sender.setName(senderName) || !sender.setEmailAddress(senderAddress)
        || !message.setFromAddressee(sender))
        return storeFailed();

    const auto addressOf = [](const MimeAddress &entry, const QString &substitute) {
        return entry.address.isEmpty() ? substitute : entry.address;
    };
    for (const MimeAddress &entry : m_email->to()) {
        const QString address = addressOf(entry, QStringLiteral("no to address specified"));
        const auto recipient = m_moc->insert<addressee>();
        if (!recipient.isValid() || !recipient.setName(entry.name.value_or(address))
            || !recipient.setEmailAddress(address) || !recipient.setMessage(message))
            return storeFailed();
    }
    const auto addCopies = [&](const QList<MimeAddress> &entries, bool bcc) {
        for (const MimeAddress &entry : entries) {
            const QString address = addressOf(entry, QStringLiteral("no cc address specified"));
            const auto recipient = m_moc->insert<ccAddressee>();
            if (!recipient.isValid() || !recipient.setName(entry.name.value_or(address))
                || !recipient.setEmailAddress(address) || (bcc && !recipient.setIsBCCAddress(true))
                || !recipient.setMessage(message))
                return false;
        }
        return true;
    };
    return (addCopies(m_email->cc(), false) && addCopies(m_email->bcc(), true)) || storeFailed();
}

// ---- The message page ---------------------------------------------------------

bool emlConverter::addBodyTo(const Message_qPort &message)
{
    m_message = message;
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
        if ((m_numAttachments > 0 || relatedCount > 0) && !ensureAttachmentFolder())
            return false;
        if (relatedCount > 0 && !addRelatedItems(attachments, root))
            return false;
        if (m_numAttachments > 0 && !addAttachments(attachments, root))
            return false;
        if (root.isMultipart()) {
            if (root.isMixed() || digest || report) {
                processMixedPart(root);
            } else if (root.isAlternative()) {
                const int count = root.count();
                if (!processAlternativePart(root.part(count - 1)) && !processAlternativePart(root.part(0))) {
                    qCInfo(lcRelay).noquote() << "can't handle this part, it keeps failing?" << root.part(0).contentType();
                    addPlainTextToResultString(QStringLiteral("Unknown mime type %1").arg(contentType));
                }
            } else if (!root.isRelated()) {
                addPlainTextToResultString(QStringLiteral("Unknown mime type %1").arg(contentType));
            }
        }
        if (!addAttachedMessages(message))
            return false;
    }

    const QString page = m_resultString.html();
    bool stored = message.setMessageBodyHTML(page);
    if (root.isHtml())
        stored = stored && message.setMessageBody(makePlainTextBody(page));
    else if (const std::optional<QString> text = m_email->textBody())
        stored = stored && message.setMessageBody(*text);
    return stored || storeFailed();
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

bool emlConverter::addRelatedItems(const QList<MimeAttachment> &attachments, const MimePart &root)
{
    // Without an HTML body there is no page to unpack; the items are left out.
    if (!m_email->htmlBody())
        return true;
    if (!m_email->unpackRelated(m_attachmentDir))
        return fail(QStringLiteral("cannot unpack the related parts: %1").arg(m_email->lastError()));
    const QString partsFolder = m_attachmentDir + QStringLiteral("/parts");
    if (!m_folder.setFilePath(partsFolder))
        return storeFailed();
    m_folderIsParts = true;
    for (const QString &name : QDir(partsFolder).entryList(QDir::Files, QDir::Name)) {
        const attachment row = insertAttachment(name, QString());
        if (row.isNull())
            return false;
        m_relatedRows.append(row);
    }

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

bool emlConverter::addAttachments(const QList<MimeAttachment> &attachments, const MimePart &root)
{
    if (!useWholeFolder())
        return false;
    if (!m_email->saveAttachments(m_attachmentDir))
        return fail(QStringLiteral("cannot save the attachments: %1").arg(m_email->lastError()));
    for (const MimeAttachment &item : attachments) {
        if (insertAttachment(item.fileName, item.contentType).isNull())
            return false;
    }
    if (root.isMultipart())
        return true;
    qCInfo(lcRelay) << "not multipart but has attachments, so add them to the result string";
    const QString type = root.contentType();
    if (root.isImage())
        m_resultString.addElement(MessagePage::inlineImage(attachmentFolderName(), root.fileName()));
    else if (!type.isEmpty() && !type.contains(QLatin1String("message")))
        m_resultString.addElement(attachmentLinkFor(root));
    return true;
}

bool emlConverter::addAttachedMessages(const Message_qPort &message)
{
    for (int i = 0; i < m_email->attachedMessageCount(); ++i) {
        std::optional<MimeMessage> attached = m_email->attachedMessage(i);
        if (!attached)
            continue;
        if (m_depth >= MaxAttachedDepth) {
            if (!keepAttachedMessageAsFile(std::move(*attached), i))
                return false;
            continue;
        }
        const std::unique_ptr<emlConverter> converter =
            attachedMessageConverter(m_env, std::move(*attached), m_depth + 1, m_shared);
        converter->setMoc(m_moc);
        if (!converter->processEML())
            return false;
        if (!message.addRfcmessage(converter->message()))
            return storeFailed();
        m_resultString.addElement(MessagePage::attachedMessageLink(converter->message().subjectLine()));
        converter->setMoc(nullptr);
    }
    return true;
}

// Nesting this deep is kept as it came: the attached message is saved as an
// ".eml" file beside the attachments and linked like one.
bool emlConverter::keepAttachedMessageAsFile(MimeMessage attached, int index)
{
    if (!ensureAttachmentFolder() || !useWholeFolder())
        return false;
    const QString stem = QStringLiteral("attached-message-%1").arg(index + 1);
    QString name = stem + QStringLiteral(".eml");
    for (int n = 1; QFileInfo::exists(m_attachmentDir + u'/' + name); ++n)
        name = QStringLiteral("%1-%2.eml").arg(stem).arg(n);
    if (!attached.save(m_attachmentDir + u'/' + name))
        return fail(QStringLiteral("cannot keep an attached message: %1").arg(attached.lastError()));
    if (insertAttachment(name, attachedMessageType).isNull())
        return false;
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
        qCInfo(lcRelay).noquote() << QStringLiteral("we should have already handled this in the last method, in %1.")
                                         .arg(m_filePath);
        return true;
    }
    qCInfo(lcRelay).noquote() << "Unknown mime type" << part.contentType();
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
// ".eml"); an attached message's, or one whose id is not a safe file name or
// is a name of the layout itself, gets a new UUID.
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
        path = AttachmentDirectory::newPath(m_env.applicationSupport, name);
    if (path.isEmpty() || (QFileInfo::exists(path) && !QFileInfo(path).isDir()))
        path = AttachmentDirectory::newPath(m_env.applicationSupport);
    const bool existed = QFileInfo::exists(path);
    if (!QDir().mkpath(path)) {
        qCWarning(lcRelay) << "can't create folder for attachments";
        m_attachmentDir.clear();
        return false;
    }
    if (!existed)
        m_shared->createdFolders.append(path);
    m_attachmentDir = path;
    return true;
}

// The folder and its store entry, made once. Attachment files are the only
// copy once the file is deleted, so a folder that cannot be made fails the
// conversion (the file stays and is tried again later).
bool emlConverter::ensureAttachmentFolder()
{
    if (!m_folder.isNull())
        return true;
    if (!createUUIDDirectory())
        return fail(QStringLiteral("can't create folder for attachments"));
    m_folder = m_moc->insert<attachmentFolder>();
    if (!m_folder.isValid() || !m_folder.setFilePath(m_attachmentDir) || !m_message.setTheAttachmentFolder(m_folder))
        return storeFailed();
    return true;
}

// Points the folder entry at the message folder itself (it may point at its
// "parts"); the related items' entries then name their files "parts/<name>",
// so every entry still names a file that is there.
bool emlConverter::useWholeFolder()
{
    if (!m_folderIsParts)
        return true;
    if (!m_folder.setFilePath(m_attachmentDir))
        return storeFailed();
    m_folderIsParts = false;
    for (const attachment &row : std::as_const(m_relatedRows)) {
        if (!row.setName(QStringLiteral("parts/") + row.name()))
            return storeFailed();
    }
    return true;
}

// The new entry; none (and the conversion failed) when the store refused it.
attachment emlConverter::insertAttachment(const QString &name, const QString &type)
{
    const auto row = m_moc->insert<attachment>();
    if (!row.isValid() || !row.setName(name) || (!type.isEmpty() && !row.setType(type)) || !row.setFolder(m_folder)) {
        storeFailed();
        return attachment();
    }
    return row;
}

QString emlConverter::attachmentFolderName() const
{
    return QFileInfo(m_attachmentDir).fileName();
}

QString emlConverter::makePlainTextBody(const QString &page) const
{
    const QString styleSheet = m_env.bundle.pathForResource(QStringLiteral("QPortMessage.css"));
    const QString base = styleSheet.isEmpty() ? Bundle::defaultResourceDirectory() : QFileInfo(styleSheet).absolutePath();
    return HtmlText::toPlainText(page, base).trimmed();
}
