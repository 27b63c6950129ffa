/*
 * Gives each packing test a fresh temporary folder holding a store with one account, six
 * mailboxes, user defaults in a plist, and a recording delegate, all removed with the fixture.
 * Tests build it, check isReady, store messages, remote mailboxes and control messages, and only
 * then call makePacker, which hands the packer the store context, the defaults, the folder, the
 * domain, a password lookup and the delegate. Results are read back from disk: bunzip2 runs the
 * external program, records splits the output with the fake relay's parser, and message loads one
 * record as MIME. Every step reports failure through an empty or absent value rather than
 * throwing.
 */
#pragma once

// Shared set-up of the Outbox packing tests: an Application Support folder
// with a store holding one account, user defaults, an Outbox builder, a
// recording session screen, and readers for what a bundle holds (the bzip2
// program and the fake relay's record parser, independent of the writer).

#include "fakes/FakeRelay.h"
#include "mail/OutboxPacker.h"
#include "mail/OutboxPackingDelegate.h"
#include "formats/MimeMessage.h"
#include "platform/UserDefaults.h"
#include "relay/ControlMessages.h"
#include "relay/OutboundFolder.h"
#include "store/MailModel.h"
#include "store/Store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The session screen as the packing sees it: keeps every report.
class RecordingPackingDelegate : public OutboxPackingDelegate
{
public:
    void addStringToStatus(const QString &line) override
    {
        // Each report method appends under one lock, so calls from any thread don't race with the
        // test's reads.
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    }
    bool isCancelled() override { return cancelled; }
    void setProgress(float progress) override
    {
        std::lock_guard lock(m_mutex);
        m_progress.append(progress);
    }
    void setProgressLabel(const QString &label) override
    {
        std::lock_guard lock(m_mutex);
        m_labels.append(label);
        // An empty cancelAtLabel never cancels; once a label matches, cancelled stays true for the
        // rest of the run because nothing here resets it.
        if (!cancelAtLabel.isEmpty() && label == cancelAtLabel)
            cancelled = true; // the user pressed Cancel while this message was packed
    }
    void showAttachmentWarning() override { ++warnings; }

    QStringList statusLines() const
    {
        std::lock_guard lock(m_mutex);
        // Each getter returns a copy taken under the lock, so the test can inspect it while
        // packing goes on.
        return m_lines;
    }
    QStringList progressLabels() const
    {
        std::lock_guard lock(m_mutex);
        return m_labels;
    }
    QList<float> progress() const
    {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }

    // Atomic, so isCancelled and the warning count are read and written without the lock.
    std::atomic<bool> cancelled{false};
    std::atomic<int> warnings{0};
    QString cancelAtLabel;

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QStringList m_labels;
    QList<float> m_progress;
};

struct Recipient
{
    QString name;
    QString address;
};

struct AttachedFile
{
    QString name;
    QByteArray bytes;
    QString type;
    bool onDisk = true; // false: the store lists it, the folder lacks it
};

// One message to put into the Outbox.
struct Outgoing
{
    QString subject;
    QString body = QStringLiteral("Hello");
    int priority = 0;
    int minutesAgo = 0; // dateSent and dateReceived, before a fixed time
    int status = 0;
    int fileNum = -1;
    std::optional<bool> useHTML;
    // By default each message has a single To recipient; cc and bcc start empty.
    QList<Recipient> to{{QStringLiteral("Bob Stone"), QStringLiteral("bob@example.net")}};
    QList<Recipient> cc;
    QList<Recipient> bcc;
    QList<AttachedFile> files;
};

// One record of an outbound bundle.
struct BundleRecord
{
    QString name;       // the header's first word
    QByteArray header;  // the whole header line, without its line feed
    QByteArray content; // the bytes the header counts
};

class PackingFixture
{
public:
    PackingFixture()
    {
        // The outbound and inbound folders exist before any test writes into them; the store then
        // opens in the same Application Support folder.
        QDir().mkpath(OutboundFolder::path(support()));
        QDir().mkpath(support() + QStringLiteral("/inbound"));
        m_store = std::make_unique<Store>(support());
        Context &ctx = context();
        const Mail account = ctx.insert<Mail>();
        account.setName(QStringLiteral("Ann Lee"));
        const qPortServer server = ctx.insert<qPortServer>();
        server.setAccountName(QStringLiteral("annl"));
        account.setQportAccount(server);
        // Each folder's index is its position in this list, which is how folder(index) later finds
        // it through mailboxAtIndex.
        const char *names[] = {"Inbox", "Drafts", "Outbox", "Sent Mail", "Trash", "Big Mail"};
        for (int index = 0; index < 6; ++index) {
            const Mailbox folder = ctx.insert<Mailbox>();
            folder.setName(QString::fromLatin1(names[index]));
            folder.setIndex(index);
            folder.setMail(account);
        }
        ctx.save();
        // Every test starts with this outbound size limit stored.
        defaults.set(QStringLiteral("outboundSizeLimit"), 100);
    }

    // False if the store could not open or the Outbox folder was not created, so tests stop before
    // building on a broken fixture.
    bool isReady() const { return m_store->isAvailable() && folder(Mailbox::Outbox).isValid(); }

    QString support() const { return m_root.path() + QStringLiteral("/Application Support"); }
    QString outbound() const { return OutboundFolder::path(support()); }
    Context &context() const { return m_store->context(); }
    Mail account() const { return Mail::first(context()); }
    Mailbox folder(int index) const { return account().mailboxAtIndex(index); }

    // A fixed moment, with an offset of 7200 seconds from UTC, so message times are the same on
    // every run and machine.
    static QDateTime baseTime() { return QDateTime(QDate(2024, 5, 17), QTime(14, 30, 0), QTimeZone(7200)); }

    Message_qPort addMessage(const Outgoing &outgoing) const
    {
        Context &ctx = context();
        const Message_qPort message = ctx.insert<Message_qPort>();
        // With minutesAgo 3, both times fall 180 seconds before baseTime.
        const QDateTime when = baseTime().addSecs(-60 * outgoing.minutesAgo);
        message.setMailbox(folder(Mailbox::Outbox));
        message.setSubjectLine(outgoing.subject);
        message.setMessageBody(outgoing.body);
        message.setPriority(outgoing.priority);
        message.setDateSent(when);
        message.setDateReceived(when);
        message.setStatus(outgoing.status);
        message.setFileNum(outgoing.fileNum);
        message.setUseHTML(outgoing.useHTML);
        for (const Recipient &r : outgoing.to) {
            const addressee to = ctx.insert<addressee>();
            to.setName(r.name);
            to.setEmailAddress(r.address);
            to.setMessage(message);
        }
        // Cc and Bcc share one row type; the pair's flag marks the second list, so cc rows get
        // false and bcc rows true.
        for (const auto &[list, bcc] : {std::pair{outgoing.cc, false}, std::pair{outgoing.bcc, true}}) {
            for (const Recipient &r : list) {
                const ccAddressee copy = ctx.insert<ccAddressee>();
                copy.setName(r.name);
                copy.setEmailAddress(r.address);
                copy.setIsBCCAddress(bcc);
                copy.setMessage(message);
            }
        }
        if (!outgoing.files.isEmpty()) {
            // A fresh folder named by an uppercase UUID for each message, so attachments of
            // different messages never share a folder.
            const QString dir = support() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            QDir().mkpath(dir);
            const attachmentFolder files = ctx.insert<attachmentFolder>();
            files.setFilePath(dir);
            for (const AttachedFile &file : outgoing.files) {
                // With onDisk false the store row is still added but no file is written;
                // writeFile's result is not checked here.
                if (file.onDisk)
                    writeFile(dir + u'/' + file.name, file.bytes);
                const attachment row = ctx.insert<attachment>();
                row.setName(file.name);
                row.setType(file.type);
                row.setFolder(files);
            }
            message.setTheAttachmentFolder(files);
        }
        // One save stores the message, its recipients and its attachment rows together.
        ctx.save();
        return message;
    }

    // The remote mailboxes' passwords by uuid.
    mutable QHash<QString, QString> remotePasswords;

    remoteServer addRemoteMailbox(const QString &server, int type, int port, const QString &user,
                                  const QString &password, bool ssl, bool enabled = true) const
    {
        const remoteServer mailbox = context().insert<remoteServer>();
        mailbox.setServerName(server);
        mailbox.setType(type);
        mailbox.setPort(port);
        mailbox.setAccountName(user);
        // Kept apart from the store, as the secret store keeps it.
        remotePasswords.insert(mailbox.uuid(), password);
        mailbox.setUsingSSL(ssl);
        mailbox.setIsEnabled(enabled);
        mailbox.setMail(account());
        context().save();
        return mailbox;
    }

    bool queueControlMessage(const QString &subject, const QString &text, const QString &file) const
    {
        const ControlMessages queue(outbound());
        // The sender is always Ann Lee with account annl at the fixture's current domain.
        return queue.send({QStringLiteral("Ann Lee"), QStringLiteral("annl"), domain}, subject, text, file);
    }

    std::unique_ptr<OutboxPacker> makePacker()
    {
        return std::make_unique<OutboxPacker>(
            OutboxPacker::Environment{context(), defaults, support(), domain,
                                      [this](const remoteServer &mailbox) { return remotePasswords.value(mailbox.uuid()); }},
            screen);
    }

    QStringList outboundFiles() const
    {
        // Hidden and system files are listed too, sorted by name, so a stray file in the folder
        // shows up in comparisons.
        return QDir(outbound()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QString bundlePath(int number) const { return outbound() + u'/' + OutboundFolder::bundleFileName(number); }

    // The bundle decompressed by the bzip2 program.
    static QByteArray bunzip2(const QString &path)
    {
        QProcess bzip2;
        bzip2.start(QStringLiteral("bzip2"), {QStringLiteral("-dc"), path});
        // Waits up to 20 seconds; a timeout, a crash or a non-zero exit all return an empty array,
        // which callers cannot tell from an empty output.
        if (!bzip2.waitForFinished(20000) || bzip2.exitStatus() != QProcess::NormalExit || bzip2.exitCode() != 0)
            return {};
        return bzip2.readAllStandardOutput();
    }

    std::optional<QList<BundleRecord>> records(int number) const
    {
        const QByteArray plain = bunzip2(bundlePath(number));
        const auto parsed = FakeRelay::outboundRecords(plain);
        // Empty output is taken as failure even if the parser would accept it.
        if (plain.isEmpty() || !parsed)
            return std::nullopt;
        QList<BundleRecord> list;
        for (const auto &[header, content] : *parsed)
            list.append({QString::fromUtf8(header.left(header.indexOf(' '))), header, content});
        return list;
    }

    // Reads a record's bytes back as a message.
    std::optional<MimeMessage> message(const BundleRecord &record)
    {
        // The counter gives every read-back its own file, record1.eml, record2.eml and so on, so
        // earlier ones are not overwritten.
        const QString path = m_root.path() + QStringLiteral("/record%1.eml").arg(++m_readBack);
        if (!writeFile(path, record.content))
            return std::nullopt;
        MimeMessage parsed;
        if (!parsed.load(path))
            return std::nullopt;
        return parsed;
    }

    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // True only when the file opens and every byte is written; an existing file is
        // overwritten.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A new handle on the same row, read through the fixture's context by id.
    Message_qPort reload(const Message_qPort &message) const { return Message_qPort(&context(), message.id()); }

private:
    QTemporaryDir m_root;
    std::unique_ptr<Store> m_store;
    int m_readBack = 0;

public:
    QString domain = QStringLiteral("quillon.example.net");
    // m_root is declared before this member, so the temporary folder already exists when the plist
    // path is built.
    UserDefaults defaults{m_root.path() + QStringLiteral("/preferences.plist")};
    // Shared, so the packer and the test hold the same delegate and the test reads what the packer
    // reported.
    std::shared_ptr<RecordingPackingDelegate> screen = std::make_shared<RecordingPackingDelegate>();
};
