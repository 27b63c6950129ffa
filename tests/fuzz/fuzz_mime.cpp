// The MIME reader over received ".eml" files: every accessor answers on any
// file, attachments get safe and unique names, and saving attachments or
// unpacking related parts writes only into the folder it is given.

#include "FuzzSupport.h"

#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"
#include "platform/SafeFileName.h"
#include "support/TestFiles.h"

#include <QSet>
#include <QTemporaryDir>

namespace {

// Walks the part tree depth-first, calling each accessor only so that a crash or sanitizer report
// surfaces. It requires every non-empty file name to pass SafeFileName. The root is depth 0, and
// one level past MimeMessage::MaxDepth is tolerated.
void walk(const MimePart &part, int depth)
{
    FUZZ_CHECK(depth <= MimeMessage::MaxDepth + 1, QString::number(depth));
    (void)part.contentType();
    (void)part.disposition();
    (void)part.originalFileName();
    (void)part.name();
    (void)part.isAttachment();
    (void)part.isMessage();
    const QString fileName = part.fileName();
    FUZZ_CHECK(fileName.isEmpty() || SafeFileName::isValid(fileName), fileName);
    if (!part.isMultipart()) {
        (void)part.text();
        (void)part.size();
    }
    for (int i = 0; i < part.count(); ++i)
        walk(part.part(i), depth + 1);
}

void checkFiles(const QList<MimeAttachment> &files)
{
    QSet<QString> names;
    for (const MimeAttachment &file : files) {
        FUZZ_CHECK(SafeFileName::isValid(file.fileName), file.fileName);
        // Names are compared lowercased, so "Report.PDF" and "report.pdf" in one list break the
        // property.
        FUZZ_CHECK(!names.contains(file.fileName.toLower()), file.fileName);
        names.insert(file.fileName.toLower());
    }
}

// Reads a loaded message through each accessor and checks its part tree and both file lists. It
// then saves attachments and related parts below scratch/out and recurses into attached messages,
// each with its own attached<i> scratch folder.
void read(MimeMessage &message, const QString &scratch, int level)
{
    for (int i = 0; i < message.headerCount(); ++i) {
        (void)message.headerName(i);
        (void)message.headerValue(i);
    }
    (void)message.header(QStringLiteral("X-HBK-ID"));
    (void)message.subject();
    (void)message.from();
    (void)message.to();
    (void)message.cc();
    (void)message.bcc();
    (void)message.date();
    (void)message.textBody();
    (void)message.htmlBody();
    (void)message.isMultipartReport();
    walk(message.root(), 0);
    checkFiles(message.attachments());
    checkFiles(message.relatedItems());

    // Written into a folder of their own inside scratch: nothing may land beside it.
    const QString folder = scratch + QStringLiteral("/out");
    (void)message.saveAttachments(folder + QStringLiteral("/attachments"));
    (void)message.unpackRelated(folder + QStringLiteral("/related"));
    QDir().mkpath(folder);
    // This runs before the recursion below, so the attached<i> folders of deeper levels do not yet
    // exist to count as outside.
    const QStringList outside = FuzzSupport::entriesOutside(scratch, folder);
    FUZZ_CHECK(outside.isEmpty(), outside.join(QLatin1String(", ")));

    const int attached = message.attachedMessageCount();
    // Levels 0, 1 and 2 recurse and level 3 does not, so at most four nested messages are read.
    for (int i = 0; i < attached && level < 3; ++i)
        if (std::optional<MimeMessage> inner = message.attachedMessage(i))
            read(*inner, scratch + QStringLiteral("/attached%1").arg(i), level + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the library is set up once per process and shared by every input.
    static MimeLibrary library;
    QTemporaryDir parent;
    FUZZ_CHECK(parent.isValid(), parent.errorString());
    const QString path = parent.filePath(QStringLiteral("message.eml"));
    FUZZ_CHECK(TestFiles::writeFile(path, FuzzSupport::bytes(data, size)), path);
    const QString scratch = parent.filePath(QStringLiteral("scratch"));
    QDir().mkpath(scratch);

    MimeMessage message;
    // A file that fails to load is still checked below: nothing may appear beside it.
    if (message.load(path))
        read(message, scratch, 0);
    const QStringList outside = FuzzSupport::entriesOutside(parent.path(), scratch);
    // Scratch itself is excluded by entriesOutside, so the input file is the only entry allowed
    // outside it, whether or not loading succeeded.
    FUZZ_CHECK(outside == QStringList{QDir::cleanPath(path)}, outside.join(QLatin1String(", ")));
    return 0;
}
