// Mail addresses opened from other applications: an accepted one carries a
// valid address and nothing that could add a header line to the queued mail,
// which the MIME writer must then accept.

#include "FuzzSupport.h"

#include "mail/emailAddress.h"
#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"
#include "mail/OpenedMailUrl.h"

namespace {

bool hasLineBreakOrControl(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

void checkUrl(const QString &specifier)
{
    const std::optional<OpenedMailUrl> url = OpenedMailUrl::parse(specifier);
    if (!url)
        return;
    FUZZ_CHECK(!url->address.isEmpty(), specifier);
    FUZZ_CHECK(emailAddress::containsValidEmailAddress(url->address), url->address);
    FUZZ_CHECK(!hasLineBreakOrControl(url->address), url->address);
    FUZZ_CHECK(!hasLineBreakOrControl(url->subject), url->subject);

    MimeMessage mail;
    FUZZ_CHECK(mail.addTo(QString(), url->address), url->address);
    mail.setSubject(url->subject);
    mail.setTextBody(url->body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MimeLibrary mime;
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    checkUrl(text);
    checkUrl(OpenedMailUrl::resourceSpecifier(text));
    return 0;
}
