// The message page of received HTML. Read back with Qt's own HTML reader (what
// the message view uses), no anchor or image of a page may lead home: into
// our own schemes ("fake:", "message:", "x-qport:"), to local files ("file:")
// or into the data folder. Cleaning is idempotent. References the message
// view resolves never leave Application Support.
//
// Cleaning is not held to linear time: the HTML5 tree builder takes time in
// the square of the open elements, which unclosed tags pile up. The cleaner
// bounds that cost by its cap on start tags instead.

#include "FuzzSupport.h"

#include "mail/MessagePage.h"
#include "formats/HtmlCleaner.h"
#include "support/ReaderLinks.h"

namespace {

const QString kApplicationSupport = QStringLiteral("/data/Library/Application Support");

void checkLocalFile(const QString &reference)
{
    const QString file = MessagePage::localFile(reference, kApplicationSupport);
    if (file.isEmpty())
        return;
    FUZZ_CHECK(QDir::cleanPath(file).startsWith(kApplicationSupport + u'/'), reference);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::ensureApplication();
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString html = QString::fromUtf8(input);

    MessagePage page;
    page.addReceivedHTML(html);
    const QString shown = page.html();
    const ReaderLinks links = ReaderLinks::of(shown);
    for (const QString &link : links.anchors + links.images)
        FUZZ_CHECK(!FuzzSupport::leadsHome(link), QStringLiteral("a link home: ") + link);

    const QString cleaned = HtmlCleaner::clean(html);
    FUZZ_CHECK(HtmlCleaner::clean(cleaned) == cleaned, QStringLiteral("cleaning twice changed ") + cleaned.left(300));

    checkLocalFile(html);
    if (const auto link = MessagePage::parseAttachmentLink(html))
        checkLocalFile(link->folderPath + u'/' + link->fileName);
    return 0;
}
