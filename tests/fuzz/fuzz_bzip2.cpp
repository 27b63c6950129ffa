// bzip2 streams as the relay sends them: any bytes are refused or decompress
// within the bound; what decompresses compresses back to the same data; the
// file form agrees with the in-memory form and leaves nothing behind when it
// refuses.

#include "FuzzSupport.h"

#include "formats/Bzip2.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

namespace {

constexpr qint64 kMaxSize = 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const Bzip2::DataResult memory = Bzip2::decompress(input, kMaxSize);
    if (memory) {
        FUZZ_CHECK(memory.error.isEmpty() && memory.data.size() <= kMaxSize, memory.error);
        const Bzip2::DataResult packed = Bzip2::compress(memory.data);
        FUZZ_CHECK(packed.ok, packed.error);
        const Bzip2::DataResult unpacked = Bzip2::decompress(packed.data, kMaxSize);
        FUZZ_CHECK(unpacked.ok && unpacked.data == memory.data, unpacked.error);
    } else {
        FUZZ_CHECK(!memory.error.isEmpty(), QStringLiteral("a refusal without a reason"));
    }

    // The file form, under the same bound.
    QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid(), folder.errorString());
    const QString source = folder.filePath(QStringLiteral("inbound.bz2"));
    const QString target = folder.filePath(QStringLiteral("inbound.Mail"));
    FUZZ_CHECK(TestFiles::writeFile(source, input), source);
    const Bzip2::Result file = Bzip2::decompressFile(source, target, kMaxSize);
    FUZZ_CHECK(file.ok == memory.ok, file.error + QStringLiteral(" / ") + memory.error);
    const QStringList left = FuzzSupport::entriesBelow(folder.path());
    if (file) {
        FUZZ_CHECK(TestFiles::readFile(target) == memory.data && file.bytesWritten == memory.data.size(), target);
        FUZZ_CHECK(left.size() == 2, left.join(QLatin1String(", ")));
    } else {
        FUZZ_CHECK(left == QStringList{source}, left.join(QLatin1String(", ")));
    }
    return 0;
}
