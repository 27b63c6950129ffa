// Typed and received addresses: every address read out of a text is itself one
// sendable address, read back unchanged, with a name on one line that holds no
// other address; and reading takes time linear in the text.

#include "FuzzSupport.h"

#include "formats/MimeLibrary.h"
#include "mail/emailAddress.h"

namespace {

void checkRecipient(const emailAddress &recipient, const QString &text)
{
    const QString address = recipient.address();
    FUZZ_CHECK(address.count(u'@') == 1, address);
    for (QChar c : address)
        FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'<' && c != u'>' && c != u'"' && c != u',', address);
    FUZZ_CHECK(emailAddress(address).address() == address, address);
    FUZZ_CHECK(!recipient.name().isEmpty(), text);
    if (recipient.hasName()) {
        FUZZ_CHECK(!recipient.name().contains(u'@'), recipient.name());
        for (QChar c : recipient.name())
            FUZZ_CHECK(c.category() != QChar::Other_Control && c != QChar::LineSeparator
                           && c != QChar::ParagraphSeparator,
                       recipient.name());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MimeLibrary mime;
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    const emailAddress parsed(text);
    if (!parsed.isEmpty())
        checkRecipient(parsed, text);
    const emailAddress::List list = emailAddress::parseList(text);
    for (const emailAddress &listed : list.addresses)
        checkRecipient(listed, text);
    // A text that is one address alone is read as that one address.
    FUZZ_CHECK(parsed.isEmpty() == !(list.addresses.size() == 1 && list.rest.isEmpty()), text);
    FuzzSupport::checkLinearTime(input, [](const QByteArray &bytes) {
        const QString repeated = QString::fromUtf8(bytes);
        (void)emailAddress(repeated);
        (void)emailAddress::parseList(repeated);
    });
    return 0;
}
