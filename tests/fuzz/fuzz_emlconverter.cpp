// Received ".eml" files converted into a real store (SQLite in a temporary
// data folder, with an account and its folders). Whatever the file holds, the
// conversion either saves or changes nothing, writes nothing outside
// Application Support, and leaves no unsaved change behind; the message page it
// makes has no anchor leading home (a reported check, like the message page's:
// the HTML cleaner is being rebuilt).

#include "FuzzSupport.h"

#include "app/AppDelegate_Shared.h"
#include "formats/MimeLibrary.h"
#include "mail/InboundImporter.h"
#include "mail/emlConverter.h"
#include "store/StoreTestKit.h"
#include "support/ReaderLinks.h"
#include "support/TestFiles.h"

#include <QSet>
#include <QTemporaryDir>

namespace {

// A data folder inside a parent folder that nothing may be written to.
class Import
{
public:
    Import()
        : m_delegate(environment(m_parent.filePath(QStringLiteral("data"))))
    {
        FUZZ_CHECK(m_parent.isValid() && addAccount(), QStringLiteral("cannot set up the store"));
    }

    QString parent() const { return m_parent.path(); }
    QString applicationSupport() const { return m_delegate.applicationSupportDirectory(); }
    QString inboundFile() const { return applicationSupport() + QStringLiteral("/inbound/fuzz.eml"); }
    Context &context() { return m_delegate.managedObjectContext(); }
    AppDelegate_Shared &delegate() { return m_delegate; }
    MimeMessage &emailObject() { return m_emailObject; }

private:
    static AppDelegate_Shared::Environment environment(const QString &dataRoot)
    {
        AppDelegate_Shared::Environment environment;
        environment.location = DataLocation(dataRoot);
        environment.timing = Timing{0.01};
        environment.useSystemKeychain = false;
        return environment;
    }

    bool addAccount()
    {
        return StoreTestKit::makeAccount(context(), QStringLiteral("Jane Sailor")).isValid() && context().save();
    }

    QTemporaryDir m_parent;
    AppDelegate_Shared m_delegate;
    MimeMessage m_emailObject;
};

QSet<QString> entriesOf(const QString &folder)
{
    const QStringList entries = FuzzSupport::entriesBelow(folder);
    return QSet<QString>(entries.cbegin(), entries.cend());
}

QString describe(const QSet<QString> &entries)
{
    return entries.values().join(QLatin1String(", "));
}

// A store that grows without end slows the fuzzer down: it starts afresh now and then.
constexpr int kInputsPerStore = 300;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::ensureApplication();
    static MimeLibrary library;
    // Never destroyed at exit: Qt's SQL driver registry is gone by then.
    static Import *import = nullptr;
    static int inputs = 0;
    if (!import || ++inputs == kInputsPerStore) {
        delete import;
        import = new Import;
        inputs = 0;
    }

    const QString file = import->inboundFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    FUZZ_CHECK(TestFiles::writeFile(file, FuzzSupport::bytes(data, size)), file);
    const QSet<QString> before = entriesOf(import->parent());

    std::unique_ptr<emlConverter> converter
        = emlConverter::initWithPath(file, &import->emailObject(), import->delegate().inboundImporter().environment());
    bool converted = false;
    if (converter) {
        converter->setMoc(&import->context());
        converted = converter->processEML();
        FUZZ_CHECK(!import->context().hasChanges(), QStringLiteral("unsaved changes after a conversion"));
        if (converted) {
            const ReaderLinks links = ReaderLinks::of(converter->message().messageBodyHTML());
            for (const QString &anchor : links.anchors)
                FUZZ_CHECK(!FuzzSupport::leadsHome(anchor), QStringLiteral("a link home: ") + anchor);
        }
    }
    converter.reset();
    FuzzSupport::drainEvents();

    const QSet<QString> after = entriesOf(import->parent());
    const QString inside = QDir::cleanPath(import->applicationSupport()) + u'/';
    for (const QString &entry : after - before)
        FUZZ_CHECK(QDir::cleanPath(entry).startsWith(inside), QStringLiteral("written outside Application Support: ") + entry);
    if (!converted)
        FUZZ_CHECK(after == before, QStringLiteral("a refused conversion left ") + describe(after - before)
                                        + QStringLiteral(" and removed ") + describe(before - after));
    FUZZ_CHECK((before - after).isEmpty(),
               QStringLiteral("a conversion removed ") + describe(before - after));
    QFile::remove(file);
    return 0;
}
