// The stored user defaults file: whatever it holds, the defaults open (an
// unreadable file is kept aside byte for byte, never lost), every getter
// answers, and after a write every key that was read is still there.

#include "FuzzSupport.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestFiles.h"

#include <QSet>
#include <QTemporaryDir>

// Each input gets a fresh temporary folder, so no defaults file carries over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid(), folder.errorString());
    const QString path = folder.filePath(QStringLiteral("Preferences/defaults.plist"));
    // The defaults file lives in a Preferences subfolder, which must be created before the input
    // can be written there.
    QDir().mkpath(folder.filePath(QStringLiteral("Preferences")));
    FUZZ_CHECK(TestFiles::writeFile(path, input), path);

    QSet<QString> keys;
    {
        UserDefaults defaults(path);
        const std::optional<QVariant> list = PropertyList::fromXml(input);
        // The same parser decides here what counts as readable: a property list whose top level is
        // a dictionary.
        const bool readable = list && list->typeId() == QMetaType::QVariantMap;
        if (readable) {
            FUZZ_CHECK(TestFiles::readFile(path) == input, QStringLiteral("a readable file was changed"));
        } else {
            // Opening an unreadable file moves it aside to ".unreadable" next to it, with its
            // bytes unchanged.
            FUZZ_CHECK(!QFile::exists(path), QStringLiteral("an unreadable file stayed in place"));
            FUZZ_CHECK(TestFiles::readFile(path + QStringLiteral(".unreadable")) == input,
                       QStringLiteral("an unreadable file was not kept aside as it was"));
        }
        const QVariantMap stored = readable ? list->toMap() : QVariantMap();
        // Every stored key must be reported and every typed getter must answer for it, whatever
        // type its value has.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const QString &key = it.key();
            FUZZ_CHECK(defaults.hasStoredValue(key), key);
            (void)defaults.string(key);
            (void)defaults.integer(key);
            (void)defaults.boolean(key);
            (void)defaults.real(key);
            (void)defaults.data(key);
            for (const QVariant &nested : defaults.dictionary(key)) {
                (void)UserDefaults::toString(nested);
                (void)UserDefaults::toInteger(nested);
                (void)UserDefaults::toBoolean(nested);
                (void)UserDefaults::toReal(nested);
            }
            // Only keys with a valid value are expected to survive the write and reopen.
            if (it.value().isValid())
                keys.insert(key);
        }
        // Writing one value forces synchronize to rewrite the file; the inner scope then ends,
        // destroying defaults before the file is reopened.
        defaults.set(QStringLiteral("fuzzWritten"), 1);
        FUZZ_CHECK(defaults.synchronize(), path);
    }
    // The written key is expected alongside the keys read before.
    keys.insert(QStringLiteral("fuzzWritten"));

    UserDefaults reopened(path);
    for (const QString &key : keys)
        FUZZ_CHECK(reopened.hasStoredValue(key), QStringLiteral("lost after a write: ") + key);
    // The value written before the reopen must read back as 1.
    FUZZ_CHECK(reopened.integer(QStringLiteral("fuzzWritten")) == 1, path);
    return 0;
}
