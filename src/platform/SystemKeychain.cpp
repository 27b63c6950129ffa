#include "SystemKeychain.h"

#include "Dispatch.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Runs a job to its end. User input waits meanwhile, so no screen can act on
// a half-finished change; everything else (timers, queued blocks) goes on.
void runToEnd(QKeychain::Job &job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

SystemKeychain::SystemKeychain(QString service, QString key)
    : m_service(std::move(service))
    , m_key(std::move(key))
{
}

SecretVault::Contents SystemKeychain::read()
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(m_key);
    runToEnd(job);
    Contents contents;
    switch (job.error()) {
    case QKeychain::NoError:
        contents.status = Status::Found;
        contents.data = job.binaryData();
        break;
    case QKeychain::EntryNotFound:
        contents.status = Status::NotFound;
        break;
    default:
        contents.status = Status::Unavailable;
        contents.error = job.errorString();
        break;
    }
    return contents;
}

bool SystemKeychain::write(const QByteArray &data, QString *error)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(m_key);
    job.setBinaryData(data);
    runToEnd(job);
    if (job.error() == QKeychain::NoError)
        return true;
    if (error)
        *error = job.errorString();
    return false;
}

void SystemKeychain::writeLater(const QByteArray &data, Written done)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_key);
    job->setBinaryData(data);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *finished) {
        const bool written = finished->error() == QKeychain::NoError;
        // A job may fail at once, inside start(): the report still comes later.
        MainQueue::async([done, written, error = written ? QString() : finished->errorString()] { done(written, error); });
    });
    job->start();
}
