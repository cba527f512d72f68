/*
 * Reads, writes and deletes a single password entry through QtKeychain jobs. NewJob gives the jobs
 * the same service, key and settings, so the three calls address the same entry. Each call
 * connects to its job's finished signal, starts the job and returns; the outcome is handled later,
 * when that signal comes.
 */
#include "ImQt/ImRememberedPassword.h"

#include "LogApi/Log.h"

#include <QObject>
#include <qt6keychain/keychain.h>

static LogFacilityHandle sLog(u"ImRememberedPassword");

namespace {

const char* const kService = "ZamtaIM";
const char* const kKey = "ImLoginWindow/password";

// With auto-delete on, the job destroys itself after finishing, so callers must not keep or delete
// the pointer. With the insecure fallback off, a missing secret store ends in an error, not in a
// plain-text copy.
template <class Job>
Job* NewJob()
{
    auto* job = new Job(QString::fromLatin1(kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QString::fromLatin1(kKey));
    return job;
}

// The store's own error text, never the secret.
void LogFailure(const char* what, QKeychain::Job* job)
{
    const QString text = job->errorString();
    ZLOG(sLog, 2, u"%s failed (%d): %s\n", what, static_cast<int>(job->error()),
         reinterpret_cast<const WChar*>(text.utf16()));
}

}  // namespace

void ImReadRememberedPassword(QObject* context, std::function<void(ImStoredPassword, QString)> done)
{
    auto* job = NewJob<QKeychain::ReadPasswordJob>();
    // The connection ends with the context object, so done is not called after that object is
    // destroyed.
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        switch (read->error()) {
        case QKeychain::NoError: {
            QString text = read->textData();
            done(ImStoredPassword::Found, text);
            text.fill(QChar(0));
            return;
        }
        // A missing entry is an ordinary answer and is not logged; the errors below are.
        case QKeychain::EntryNotFound:
            done(ImStoredPassword::NotFound, QString());
            return;
        default:
            LogFailure("Reading the remembered password", read);
            done(ImStoredPassword::Unavailable, QString());
            return;
        }
    });
    job->start();
}

void ImWriteRememberedPassword(const QString& password, QObject* context, std::function<void(bool)> done)
{
    auto* job = NewJob<QKeychain::WritePasswordJob>();
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
        const bool ok = finished->error() == QKeychain::NoError;
        if (!ok)
            LogFailure("Remembering the password", finished);
        done(ok);
    });
    job->start();
}

void ImForgetRememberedPassword()
{
    auto* job = NewJob<QKeychain::DeletePasswordJob>();
    // No context object is given, so a failure is logged whoever asked. EntryNotFound counts as
    // success, since the password is already absent.
    QObject::connect(job, &QKeychain::Job::finished, [](QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
            LogFailure("Forgetting the remembered password", finished);
    });
    job->start();
}
