#include "InboundImporter.h"

#include "common/Notifications.h"
#include "mail/emlConverter.h"
#include "platform/Dispatch.h"
#include "platform/FaultPoint.h"
#include "platform/MimeMessage.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "relay/RelayLog.h"
#include "store/Mail.h"
#include "store/Mailbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString kImportFailuresKey = QStringLiteral("inboundImportFailures");
const QString kSetAsideFolder = QStringLiteral("Unreadable Mail");

} // namespace

InboundImporter::InboundImporter(ImportEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

InboundImporter::~InboundImporter() = default;

void InboundImporter::processEMLFiles()
{
    qCInfo(lcRelay) << "starting eml process";
    const QString inbound = m_env.applicationSupport + QStringLiteral("/inbound");
    QStringList names = QDir(inbound).entryList(QDir::Files, QDir::Unsorted);
    names.removeIf([](const QString &name) { return !name.contains(QLatin1String(".eml")); });
    qCInfo(lcRelay).noquote() << QStringLiteral("processing %1 eml files").arg(names.size());
    for (const QString &name : std::as_const(names)) {
        qCInfo(lcRelay).noquote() << "processing" << name;
        convertEML(inbound + u'/' + name);
    }
    // The main queue keeps the order: the batch ends after its last file.
    const QPointer<InboundImporter> self(this);
    MainQueue::async([self] {
        if (self)
            self->enqueue({}, true);
    });
    qCInfo(lcRelay) << "Process complete";
}

void InboundImporter::convertEML(const QString &path)
{
    const QPointer<InboundImporter> self(this);
    MainQueue::async([self, path] {
        if (self)
            self->enqueue({path}, false);
    });
}

void InboundImporter::incomingMailProcessed()
{
    m_env.notifications.post(Notifications::incomingMail, m_env.sender);
}

void InboundImporter::releaseEmailObject()
{
    m_emailObject.reset();
}

// A file already waiting from an earlier batch is not queued twice.
void InboundImporter::enqueue(const QStringList &paths, bool endsBatch)
{
    for (const QString &path : paths) {
        if (m_queuedPaths.contains(path))
            continue;
        m_queuedPaths.insert(path);
        m_steps.push_back({path});
    }
    if (endsBatch)
        m_steps.push_back({QString()});
    if (!m_running) {
        m_running = true;
        runNextStep();
    }
}

// One step per main-queue block; the next is queued behind whatever else
// waits on the main queue meanwhile.
void InboundImporter::runNextStep()
{
    if (m_steps.empty()) {
        m_running = false;
        return;
    }
    const Step step = m_steps.front();
    m_steps.pop_front();
    if (step.path.isEmpty()) {
        incomingMailProcessed();
    } else {
        m_queuedPaths.remove(step.path);
        convert(step.path);
    }
    const QPointer<InboundImporter> self(this);
    MainQueue::async([self] {
        if (self)
            self->runNextStep();
    });
}

void InboundImporter::convert(const QString &path)
{
    qCInfo(lcRelay).noquote() << "main queue processing eml file" << QFileInfo(path).fileName();
    if (!m_emailObject)
        m_emailObject = std::make_unique<MimeMessage>();
    const std::unique_ptr<emlConverter> converter = emlConverter::initWithPath(path, m_emailObject.get(), m_env);
    if (!converter) {
        importFailed(path);
        return;
    }
    converter->setMoc(&m_env.context());
    const bool converted = converter->processEML();
    converter->setMoc(nullptr);
    // The parsed message holds the file open; it is not needed any more.
    m_emailObject->clear();
    if (converted) {
        FaultPoint::hit("import.afterSave");
        if (!QFile::remove(path))
            qCWarning(lcRelay).noquote() << "could not delete the imported file" << path;
        forgetFailures(path);
        return;
    }
    // Without the folders to file mail into (no account yet) no file can be
    // converted; that is no fault of the file's, which simply waits.
    if (Mail::first(m_env.context()).mailboxAtIndex(Mailbox::Inbox).isValid())
        importFailed(path);
}

void InboundImporter::importFailed(const QString &path)
{
    UserDefaults &defaults = m_env.defaults;
    const QString name = QFileInfo(path).fileName();
    QVariantMap failures = defaults.dictionary(kImportFailuresKey);
    const qlonglong attempts = UserDefaults::toInteger(failures.value(name)) + 1;
    failures.insert(name, attempts);
    if (attempts >= importAttempts) {
        const QString target = setAside(path);
        if (!target.isEmpty()) {
            qCWarning(lcRelay).noquote() << QStringLiteral("%1 could not be imported in %2 attempts; set aside as %3")
                                                .arg(name)
                                                .arg(attempts)
                                                .arg(target);
            failures.remove(name);
        }
    }
    defaults.set(kImportFailuresKey, failures);
}

void InboundImporter::forgetFailures(const QString &path)
{
    UserDefaults &defaults = m_env.defaults;
    QVariantMap failures = defaults.dictionary(kImportFailuresKey);
    if (failures.remove(QFileInfo(path).fileName()) > 0)
        defaults.set(kImportFailuresKey, failures);
}

QString InboundImporter::setAside(const QString &path) const
{
    const QString folder = m_env.documents + u'/' + kSetAsideFolder;
    if (!QDir().mkpath(folder)) {
        qCWarning(lcRelay).noquote() << "cannot create" << folder;
        return {};
    }
    const QFileInfo file(path);
    // A file set aside earlier under the same name stays as it is.
    for (int n = 0; n < 1000; ++n) {
        const QString target = n == 0 ? folder + u'/' + file.fileName()
                                      : QStringLiteral("%1/%2-%3.%4").arg(folder, file.completeBaseName()).arg(n).arg(file.suffix());
        if (QFileInfo::exists(target))
            continue;
        // QFile::rename never replaces a file, so a race loses nothing either.
        if (QFile::rename(path, target))
            return target;
        qCWarning(lcRelay).noquote() << "cannot move" << path << "to" << target;
        return {};
    }
    return {};
}
