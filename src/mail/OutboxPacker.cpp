/*
 * Packs Outbox messages into files for the relay and joins them into one compressed, numbered
 * bundle. convertOutboxMessages() reads the messages on the main thread through MainQueue::sync,
 * writes each as a temporary ".eml" on the calling thread and marks it packed; a file over the
 * size limit is held as ".qeml" for the user. The big-mail calls then choose or drop held files,
 * and processMail() joins the packed, chosen and queued control files with a fetch request and
 * compresses them. File lists, held entries, original states and the result are shared under
 * m_mutex. cleanupOutboundFiles() undoes it all unless a bundle was made.
 */
#include "OutboxPacker.h"

#include "common/MessageStatus.h"
#include "common/UserDefaultKeys.h"
#include "mail/OutboundSettlement.h"
#include "mail/PackedMessage.h"
#include "mail/RemoteFetchRequest.h"
#include "formats/Bzip2.h"
#include "platform/Dispatch.h"
#include "platform/FaultPoint.h"
#include "formats/MimeMessage.h"
#include "platform/SafeFileName.h"
#include "platform/UserDefaults.h"
#include "relay/ControlMessageRecovery.h"
#include "relay/OutboundBundle.h"
#include "relay/OutboundFolder.h"
#include "relay/OutboundLedger.h"
#include "relay/RelayLog.h"
#include "store/Context.h"
#include "store/Mail.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"
#include "store/qPortServer.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <climits>

namespace {

const QString &sizeLimitKey = UserDefaultKeys::outboundSizeLimit;
const QString nextIndexKey = QStringLiteral("nextOutboundFileIndex");
const QString &diagnosticsKey = UserDefaultKeys::showDiagnosticMessages;

// A file that is already gone is not an error. Only a failed removal is logged.
void removeFile(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        qCWarning(lcRelay).noquote() << QStringLiteral("failed to remove file %1, error %2").arg(path, file.errorString());
}

} // namespace

OutboxPacker::OutboxPacker(Environment environment, std::weak_ptr<OutboxPackingDelegate> delegate)
    : m_env(std::move(environment))
    , m_delegate(std::move(delegate))
{
}

QString OutboxPacker::outboundDirectory() const
{
    return OutboundFolder::path(m_env.applicationSupport);
}

std::shared_ptr<OutboxPackingDelegate> OutboxPacker::delegate() const
{
    return m_delegate.lock();
}

bool OutboxPacker::isCancelled() const
{
    const auto screen = delegate();
    // A delegate that no longer exists counts as a cancellation, so packing stops once the screen
    // is gone.
    return !screen || screen->isCancelled();
}

void OutboxPacker::addStringToStatus(const QString &line) const
{
    if (const auto screen = delegate())
        screen->addStringToStatus(line);
}

void OutboxPacker::addDiagnostic(const QString &line) const
{
    // Diagnostic lines reach the status only when the diagnostics setting is on.
    if (m_env.defaults.boolean(diagnosticsKey))
        addStringToStatus(line);
}

int OutboxPacker::findOutboundIndex(bool take)
{
    // The stored counter is clamped to 0 through INT_MAX/2 and then moved past every number the
    // ledger accounts for. With 5 stored and bundles 5 and 6 still known, the result is 7, and a
    // taking call stores 8.
    int next = int(qBound<qlonglong>(0, m_env.defaults.integer(nextIndexKey), qlonglong(INT_MAX / 2)));
    // Bundle numbers never repeat; should the counter ever have been lost, a
    // bundle still waiting, withdrawn or accepted under a number must not be
    // confused with a new one.
    const OutboundLedger ledger(outboundDirectory());
    while (ledger.accountsFor(next))
        ++next;
    // Only a taking call advances the stored counter. Without it, the same number is returned
    // again next time.
    if (take) {
        m_env.defaults.set(nextIndexKey, next + 1, UserDefaults::Writer::Program);
        m_env.defaults.synchronize(UserDefaults::Writer::Program);
    }
    return next;
}

int OutboxPacker::ensureOutboundIndex()
{
    // The number is taken at most once per packer, so every message of this packing and its bundle
    // file share it.
    if (m_outboundIndex < 0)
        m_outboundIndex = findOutboundIndex(true);
    return m_outboundIndex;
}

bool OutboxPacker::compressFile(const QString &source, const QString &target, QString *error)
{
    const Bzip2::Result result = Bzip2::compressFile(source, target);
    // The error is written only on failure and only when a target for it is given.
    if (!result && error)
        *error = result.error;
    return bool(result);
}

// ---- Packing ----------------------------------------------------------------

bool OutboxPacker::convertOutboxMessages()
{
    // The setting is in KiB, so 512 gives 524288 bytes. A negative setting counts as 0, and then
    // every non-empty file is held back.
    const qint64 limit = qMax<qlonglong>(0, m_env.defaults.integer(sizeLimitKey)) * 1024;
    {
        std::lock_guard lock(m_mutex);
        // Reset so that this packing's temporary names start again from temp-1.eml, skipping names
        // still present.
        m_tempCounter = -1;
    }
    // Files of earlier packings that never became a bundle (held big mail,
    // and packed files the program did not get to join before it ended):
    // their messages are packed again below from the store, so the old files
    // would only pile up, or be joined a second time.
    removeLeftoverPackedFiles();

    QList<OutboxMessage> messages;
    ControlMessages::Sender sender{{}, {}, m_env.domain};
    const bool read = MainQueue::sync([&] {
        // An acceptance the last session could not settle comes first: its
        // messages are sent, not waiting to be packed.
        OutboundSettlement(m_env.context, m_env.applicationSupport).settleAcceptedBundles();
        const Mail account = Mail::first(m_env.context);
        sender.displayName = account.name();
        sender.userName = account.qportAccount().accountName();
        const Mailbox outbox = account.mailboxAtIndex(Mailbox::Outbox);
        if (outbox.isNull())
            return;
        const OutboundLedger ledger(outboundDirectory());
        // Every message not yet packed is read, whatever its status. A packed one is read only
        // when the ledger knows no bundle under its number.
        for (const Message_qPort &message : outbox.messages()) {
            if (message.status() != MessageStatus::Packed)
                messages.append(OutboxMessage::read(message));
            else if (!ledger.accountsFor(message.fileNum())) {
                // Packed, but its bundle was never made: taking it for
                // delivered would lose it, so it goes again.
                qCInfo(lcRelay) << "packed message" << message.id() << "has no bundle" << message.fileNum()
                                << "and is packed again";
                messages.append(OutboxMessage::read(message));
            }
        }
    });
    if (!read)
        return false;
    // With nothing to pack, the false result also tells the caller that no big mail waits.
    if (messages.isEmpty()) {
        addDiagnostic(QStringLiteral("no messages to process"));
        return false;
    }

    const int total = int(messages.size());
    addStringToStatus(QStringLiteral("converting %1 outbox messages").arg(total));
    // Taken before the first message, so each packed or held message records the number of the
    // bundle its file will go into.
    ensureOutboundIndex();

    int counter = 0;
    bool held = false;
    bool attachmentFailed = false;
    // Higher priority goes first. A message whose priority is not 2, 1 or 0 is never packed.
    for (const int priority : {2, 1, 0}) {
        for (const OutboxMessage &message : std::as_const(messages)) {
            if (message.priority != priority)
                continue;
            // A cancellation between messages undoes everything packed so far, including the store
            // changes of earlier messages.
            if (isCancelled()) {
                cleanupOutboundFiles();
                return false;
            }
            if (const auto screen = delegate()) {
                // The bar shows the share done before this message: the third of ten shows 0.2
                // with "converting 3 of 10".
                screen->setProgress(float(counter) / float(total));
                screen->setProgressLabel(QStringLiteral("converting %1 of %2").arg(counter + 1).arg(total));
            }
            ++counter;
            // Failed and AttachmentFailed messages were already set back to Unsent in
            // packMessage(), so the loop goes on. A cancellation, which also covers a failed store
            // save, stops it.
            switch (packMessage(message, limit, sender)) {
            case PackOutcome::Packed:
            case PackOutcome::Failed:
                break;
            case PackOutcome::Held:
                held = true;
                break;
            case PackOutcome::AttachmentFailed:
                attachmentFailed = true;
                break;
            case PackOutcome::Cancelled:
                cleanupOutboundFiles();
                return false;
            }
        }
    }
    if (const auto screen = delegate()) {
        // The packing is over and nothing has been sent yet: its bar and
        // label give way to the steps over the link, which fill the bar
        // from its start as they go.
        screen->setProgress(0.0f);
        screen->setProgressLabel(QString());
        if (attachmentFailed)
            screen->showAttachmentWarning();
    }
    // True means held files wait for the user's big-mail decision before processMail().
    return held;
}

OutboxPacker::PackOutcome OutboxPacker::packMessage(const OutboxMessage &message, qint64 limit,
                                                    const ControlMessages::Sender &sender)
{
    MimeMessage mime;
    // The cancel check is passed into the build, so the build can stop partway.
    const PackedMessage::Result built = PackedMessage::build(mime, message, sender, [this] { return isCancelled(); });
    switch (built.outcome) {
    case PackedMessage::Outcome::Built:
        break;
    case PackedMessage::Outcome::Cancelled:
        return PackOutcome::Cancelled;
    case PackedMessage::Outcome::AttachmentFailed:
        qCWarning(lcRelay).noquote() << "attachment not added:" << built.error;
        // The original state is remembered before the store changes, so cleanupOutboundFiles() can
        // restore it. If the save itself fails, the outcome becomes Cancelled and the whole
        // packing is undone.
        rememberOriginal(message);
        return setState({message.id}, MessageStatus::Unsent, -1, "moc failed to save?") ? PackOutcome::AttachmentFailed
                                                                               : PackOutcome::Cancelled;
    case PackedMessage::Outcome::Refused:
        qCWarning(lcRelay).noquote() << "save eml failed, error is" << built.error;
        addStringToStatus(QStringLiteral("save eml failed, error is %1").arg(built.error));
        rememberOriginal(message);
        return setState({message.id}, MessageStatus::Unsent, -1, "moc failed to save?") ? PackOutcome::Failed
                                                                               : PackOutcome::Cancelled;
    }

    // nextTempPath() skips names that exist, so an earlier file is never overwritten.
    const QString path = nextTempPath();
    if (isCancelled())
        return PackOutcome::Cancelled;
    if (!mime.save(path)) {
        qCWarning(lcRelay).noquote() << "save eml failed, error is" << mime.lastError();
        addStringToStatus(QStringLiteral("save eml failed, error is %1").arg(mime.lastError()));
        rememberOriginal(message);
        return setState({message.id}, MessageStatus::Unsent, -1, "moc failed to save?") ? PackOutcome::Failed
                                                                               : PackOutcome::Cancelled;
    }
    mime.clear(); // lets go of the attachment files
    FaultPoint::hit(FaultPoint::packingAfterFile);

    const qint64 size = QFileInfo(path).size();
    // A file over the limit is held back and left out of m_packedFiles, so the bundle skips it
    // unless the user chooses it.
    if (size > limit)
        return holdBack(message, path, size);

    {
        // Listed before the store knows, so an undo finds the file whatever happens next.
        std::lock_guard lock(m_mutex);
        m_packedFiles.append(path);
    }
    // Remembered before the status change. Only the first state seen is kept, so the state from
    // before this packing survives.
    rememberOriginal(message);
    // The message records this packing's bundle number as its fileNum, which settlement later
    // matches against accepted bundles.
    if (!setState({message.id}, MessageStatus::Packed, m_outboundIndex, "moc failed to save?"))
        return PackOutcome::Cancelled;
    FaultPoint::hit(FaultPoint::packingAfterMessage);
    return PackOutcome::Packed;
}

OutboxPacker::PackOutcome OutboxPacker::holdBack(const OutboxMessage &message, const QString &packedPath, qint64 size)
{
    QString heldPath = heldPathFor(packedPath);
    // If the rename fails, the entry keeps the ".eml" path. bundleContent() still treats that file
    // as this packer's own, and removeBigFiles() removes it by path.
    if (!QFile::rename(packedPath, heldPath)) {
        qCWarning(lcRelay).noquote() << QStringLiteral("couldn't move the file %1 to %2?").arg(packedPath, heldPath);
        heldPath = packedPath;
    }
    {
        std::lock_guard lock(m_mutex);
        // The entry starts unchosen; concatenateBigMailFiles() marks it as chosen.
        m_held.append({{message.subjectLine, size, heldPath, message.uri}, message.id, false});
    }
    rememberOriginal(message);
    // A held message keeps the bundle number too. Only concatenateBigMailFiles() turns it into
    // Packed.
    return setState({message.id}, MessageStatus::Held, m_outboundIndex, "moc failed to save?") ? PackOutcome::Held
                                                                                       : PackOutcome::Cancelled;
}

void OutboxPacker::removeLeftoverPackedFiles()
{
    const QString directory = outboundDirectory();
    for (const QString &name : OutboundFolder::heldFiles(directory) + OutboundFolder::emlFiles(directory)) {
        // Only held files and names ControlMessageRecovery takes for packed messages are removed.
        // Other ".eml" files are queued control messages and stay.
        if (name.endsWith(QLatin1String(".qeml")) || ControlMessageRecovery::isPackedMessageName(name))
            removeFile(directory + u'/' + name);
    }
    // A joined bundle that was never compressed, or whose files the program
    // did not get to remove: what it holds is in a bundle or still queued.
    removeFile(directory + u'/' + QLatin1String(OutboundFolder::joinedBundleName));
}

QString OutboxPacker::nextTempPath()
{
    std::lock_guard lock(m_mutex);
    for (;; ++m_tempCounter) {
        // With the counter at -1 and temp-1.eml present, temp0.eml is tried next. The counter ends
        // one past the name returned.
        const QString path = outboundDirectory() + QStringLiteral("/temp%1.eml").arg(m_tempCounter);
        if (!QFileInfo::exists(path)) {
            ++m_tempCounter;
            return path;
        }
    }
}

QString OutboxPacker::heldPathFor(const QString &packedPath) const
{
    static const QRegularExpression tempName(QRegularExpression::anchoredPattern(QStringLiteral("temp(-?[0-9]+)\\.eml")));
    const QFileInfo packed(packedPath);
    const QRegularExpressionMatch match = tempName.match(packed.fileName());
    // A name that does not match gives an empty capture, read as 0. temp3.eml becomes temp3.qeml,
    // or temp4.qeml when that file exists.
    int number = match.captured(1).toInt();
    QString path = packed.path() + QStringLiteral("/temp%1.qeml").arg(number);
    while (QFileInfo::exists(path))
        path = packed.path() + QStringLiteral("/temp%1.qeml").arg(++number);
    return path;
}

void OutboxPacker::rememberOriginal(const OutboxMessage &message)
{
    std::lock_guard lock(m_mutex);
    // A second call for the same message keeps the state recorded before this packing.
    if (!m_originals.contains(message.id))
        m_originals.insert(message.id, {message.status, message.fileNum});
}

bool OutboxPacker::setState(const QList<qint64> &messageIds, int status, int fileNum, const char *saveFailure)
{
    // Runs on the main thread. Messages that are no longer valid are skipped and each save error
    // is logged with saveFailure. The result is that of MainQueue::sync; save errors are not
    // returned.
    return MainQueue::sync([&] {
        QList<Message_qPort> messages;
        for (const qint64 id : messageIds) {
            const Message_qPort message(&m_env.context, id);
            if (message.isValid())
                messages.append(message);
        }
        const auto change = [&](const Message_qPort &message) {
            return message.setStatus(status) && message.setFileNum(fileNum);
        };
        for (const QString &error : UnitOfWork::saveEach(m_env.context, messages, change))
            qCWarning(lcRelay).noquote() << saveFailure << error;
    });
}

// ---- The big-mail decision ----------------------------------------------------

QList<BigMailEntry> OutboxPacker::bigMailArray() const
{
    // A copy taken under the lock, so later changes to the held list do not reach it.
    std::lock_guard lock(m_mutex);
    QList<BigMailEntry> entries;
    for (const Held &held : m_held)
        entries.append(held.entry);
    return entries;
}

void OutboxPacker::concatenateBigMailFiles()
{
    // Uses the packing's bundle number, or takes one if none was taken yet.
    const int index = ensureOutboundIndex();
    if (isCancelled())
        return;
    QList<qint64> ids;
    {
        std::lock_guard lock(m_mutex);
        for (Held &held : m_held) {
            // Every held entry is chosen. The files stay until processMail() joins them and then
            // removes them.
            held.chosen = true;
            ids.append(held.messageId);
        }
    }
    setState(ids, MessageStatus::Packed, index, "moc failed to save?");
}

bool OutboxPacker::skipBigMail(int row)
{
    Held held;
    {
        std::lock_guard lock(m_mutex);
        if (row < 0 || row >= m_held.size())
            return false;
        // takeAt() shifts later rows up, so the rows of the remaining entries change after each
        // skip.
        held = m_held.takeAt(row);
    }
    QFile file(held.entry.Path);
    if (file.exists() && !file.remove())
        qCWarning(lcRelay).noquote()
            << QStringLiteral("can't remove bigmail file at %1 (error %2)").arg(held.entry.Path, file.errorString());
    // The skipped message goes back to Unsent with no bundle, to be packed again next time.
    setState({held.messageId}, MessageStatus::Unsent, -1, "failed to save moc after changing bigmail");
    return true;
}

void OutboxPacker::removeBigFiles()
{
    QList<Held> dropped;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the shared list at once. File removal and store changes follow outside
        // the lock.
        dropped.swap(m_held);
    }
    // Every held file in the folder is removed, not only those listed in this packer's entries.
    for (const QString &name : OutboundFolder::heldFiles(outboundDirectory()))
        removeFile(outboundDirectory() + u'/' + name);
    QList<qint64> ids;
    for (const Held &held : std::as_const(dropped)) {
        removeFile(held.entry.Path); // a held file that kept its ".eml" name
        ids.append(held.messageId);
    }
    setState(ids, MessageStatus::Unsent, -1, "moc failed to save?");
}

// ---- The bundle ---------------------------------------------------------------

OutboxPacker::BundleContent OutboxPacker::bundleContent()
{
    BundleContent content;
    QSet<QString> ownNames;
    {
        std::lock_guard lock(m_mutex);
        // Snapshot under the lock. Unchosen held files still count as own names, so they are never
        // taken for control messages.
        content.packed = m_packedFiles;
        for (const Held &held : std::as_const(m_held)) {
            if (held.chosen)
                content.chosen.append(held.entry.Path);
            ownNames.insert(QFileInfo(held.entry.Path).fileName());
        }
    }
    for (const QString &path : std::as_const(content.packed))
        ownNames.insert(QFileInfo(path).fileName());

    // Every other ".eml" waiting in the folder is a queued control message.
    for (const QString &name : OutboundFolder::emlFiles(outboundDirectory())) {
        // A name that SafeFileName::check() refuses is left out of the bundle.
        if (!ownNames.contains(name) && SafeFileName::check(name, "queued control message"))
            content.controls.append(name);
    }

    // A bundle already queued carries its own fetch request; another would
    // only make the relay fetch twice.
    if (!OutboundFolder::waitingBundles(outboundDirectory()).isEmpty())
        addDiagnostic(QStringLiteral("bzfile(s) exists, don't create/append new fetch mail requests"));
    else
        content.fetch = fetchRequest();
    return content;
}

QByteArray OutboxPacker::fetchRequest()
{
    // Without remoteFetchEnabled, the request is empty and no fetch record is added.
    if (!m_env.defaults.boolean(QStringLiteral("remoteFetchEnabled")))
        return {};
    QString userName;
    QList<RemoteFetchRequest::Mailbox> mailboxes;
    // A failed sync also gives no request.
    if (!MainQueue::sync([&] {
            userName = Mail::first(m_env.context).qportAccount().accountName();
            mailboxes = RemoteFetchRequest::enabledMailboxes(m_env.context, m_env.remotePassword);
        }))
        return {};
    const QString relayAddress = userName + u'@' + m_env.domain;
    // An empty name or domain would give an address such as "@domain", so both are checked before
    // the whole address must pass isEnvelopeAddress().
    if (userName.isEmpty() || m_env.domain.isEmpty() || !PackedMessage::isEnvelopeAddress(relayAddress)) {
        qCWarning(lcRelay) << "no fetch request: no usable relay address";
        return {};
    }
    const RemoteFetchRequest::Options options{m_env.defaults.boolean(QStringLiteral("remoteFetchAsyncMode")),
                                              m_env.defaults.boolean(QStringLiteral("remoteFetchDebugMode")),
                                              int(m_env.defaults.integer(QStringLiteral("fetchNumber")))};
    return RemoteFetchRequest::record(relayAddress, mailboxes, options);
}

bool OutboxPacker::concatenateEMLFiles(OutboundBundle &bundle, const BundleContent &content, QStringList *joinedControls)
{
    // The bundle holds packed messages first, then chosen big mail, then control messages.
    if (!content.packed.isEmpty() || !content.controls.isEmpty())
        addStringToStatus(QStringLiteral("converting file(s) to outbound format"));
    for (const QString &path : content.packed) {
        // A packed or chosen file that cannot be appended fails the whole bundle, unlike a control
        // message.
        if (!bundle.appendFile(QFileInfo(path).fileName(), path))
            return false;
    }
    if (!content.chosen.isEmpty())
        addStringToStatus(QStringLiteral("converting bigmail messages to outbound format"));
    for (const QString &path : content.chosen) {
        if (!bundle.appendFile(QFileInfo(path).fileName(), path))
            return false;
    }
    for (const QString &name : content.controls) {
        // A control message that cannot be read stays queued for a later session.
        if (bundle.appendFile(name, outboundDirectory() + u'/' + name))
            joinedControls->append(name);
        else
            qCWarning(lcRelay).noquote() << "control message left queued:" << bundle.errorString();
    }
    return true;
}

bool OutboxPacker::addFetchedAccounts(OutboundBundle &bundle, const QByteArray &fetch)
{
    if (fetch.isEmpty())
        return true;
    // Counted before appending: a bundle holding only the fetch request sets m_skipACKCheck.
    const bool alone = bundle.recordCount() == 0;
    if (!bundle.appendRecord(fetch))
        return false;
    if (alone)
        m_skipACKCheck = true;
    // Set whenever a fetch record was added, whether or not other records are in the bundle.
    m_env.defaults.set(QStringLiteral("ServerCommandPending"), true, UserDefaults::Writer::Program);
    return true;
}

OutboxPacker::BundleResult OutboxPacker::processMail()
{
    {
        std::lock_guard lock(m_mutex);
        // A result once reached is returned again, with no repacking or recompressing.
        if (m_bundleResult)
            return *m_bundleResult;
    }
    if (isCancelled())
        return finish(BundleResult::Cancelled);

    const BundleContent content = bundleContent();
    if (content.isEmpty())
        return finish(BundleResult::NothingToSend);

    // A failing step logs its reason, tells the user, and finishes as Failed, which undoes the
    // packing.
    const auto fail = [this](const QString &why) {
        qCWarning(lcRelay).noquote() << why;
        addStringToStatus(QStringLiteral("can't compress the outbound file! Aborting"));
        return finish(BundleResult::Failed);
    };
    OutboundBundle bundle(outboundDirectory() + u'/' + QLatin1String(OutboundFolder::joinedBundleName));
    QStringList joinedControls;
    if (!bundle.open() || !concatenateEMLFiles(bundle, content, &joinedControls)
        || !addFetchedAccounts(bundle, content.fetch) || !bundle.close())
        return fail(bundle.errorString());
    // A bundle with no records is removed and nothing is sent. This happens, for instance, when
    // the content held only controls and none could be appended.
    if (bundle.recordCount() == 0) {
        removeFile(bundle.path());
        return finish(BundleResult::NothingToSend);
    }

    if (isCancelled())
        return finish(BundleResult::Cancelled);
    // The target name carries the same number the packed messages recorded as their fileNum.
    const QString target = outboundDirectory() + u'/' + OutboundFolder::bundleFileName(ensureOutboundIndex());
    FaultPoint::hit(FaultPoint::packingBeforeCompress);
    QString error;
    if (!compressFile(bundle.path(), target, &error))
        return fail(error);
    FaultPoint::hit(FaultPoint::packingAfterCompress);

    // Only now that the bundle holds them may the files go.
    for (const QString &path : content.packed)
        removeFile(path);
    for (const QString &path : content.chosen)
        removeFile(path);
    for (const QString &name : std::as_const(joinedControls))
        removeFile(outboundDirectory() + u'/' + name);
    removeFile(bundle.path());
    {
        std::lock_guard lock(m_mutex);
        m_packedFiles.clear();
        // Chosen entries are now in the bundle. Unchosen ones stay for a later decision.
        m_held.removeIf([](const Held &held) { return held.chosen; });
    }
    addDiagnostic(QStringLiteral("compressed file created"));
    return finish(BundleResult::Compressed);
}

OutboxPacker::BundleResult OutboxPacker::finish(BundleResult result)
{
    // Cleanup runs before the result is stored, so it does not see a Compressed result and undoes
    // everything.
    if (result == BundleResult::Failed || result == BundleResult::Cancelled)
        cleanupOutboundFiles();
    std::lock_guard lock(m_mutex);
    // Cached, so later processMail() calls return it directly.
    m_bundleResult = result;
    return result;
}

// ---- Undo ---------------------------------------------------------------------

void OutboxPacker::cleanupOutboundFiles()
{
    QStringList files;
    QHash<qint64, Original> originals;
    {
        std::lock_guard lock(m_mutex);
        if (m_bundleResult == BundleResult::Compressed)
            return; // what it holds is queued; the rest was never touched
        files = m_packedFiles;
        for (const Held &held : std::as_const(m_held))
            files.append(held.entry.Path);
        m_packedFiles.clear();
        m_held.clear();
        // The originals are swapped out, so a second cleanup finds nothing to restore.
        originals.swap(m_originals);
    }
    for (const QString &path : std::as_const(files))
        removeFile(path);
    removeFile(outboundDirectory() + u'/' + QLatin1String(OutboundFolder::joinedBundleName));

    MainQueue::sync([&] {
        QList<Message_qPort> messages;
        for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
            const Message_qPort message(&m_env.context, it.key());
            // Only messages still in the Outbox are restored. A message moved elsewhere since
            // keeps its new state.
            if (message.isValid() && message.mailbox().index() == Mailbox::Outbox)
                messages.append(message);
        }
        const auto restore = [&](const Message_qPort &message) {
            const Original original = originals.value(message.id());
            // Status and fileNum return to the first state rememberOriginal() recorded.
            return message.setStatus(original.status) && message.setFileNum(original.fileNum);
        };
        for (const QString &error : UnitOfWork::saveEach(m_env.context, messages, restore))
            qCWarning(lcRelay).noquote() << "moc failed to save?" << error;
    });
}
