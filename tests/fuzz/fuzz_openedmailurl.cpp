// Mail addresses opened from other applications: an accepted one carries
// recipients that are each one valid address, and nothing that could add a
// header line to the queued mail, which the MIME writer must then accept.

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
    FUZZ_CHECK(!url->recipients.isEmpty(), specifier);
    FUZZ_CHECK(!hasLineBreakOrControl(url->subject), url->subject);
    MimeMessage mail;
    for (const emailAddress &to : url->recipients) {
        FUZZ_CHECK(emailAddress(to.address()).address() == to.address(), to.address());
        FUZZ_CHECK(!hasLineBreakOrControl(to.address()), to.address());
        FUZZ_CHECK(!hasLineBreakOrControl(to.name()), to.name());
        FUZZ_CHECK(mail.addTo(to.hasName() ? to.name() : QString(), to.address()), to.address());
    }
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
