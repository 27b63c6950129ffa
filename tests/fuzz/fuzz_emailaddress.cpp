// Typed and received addresses: the address taken out of a text is itself one
// valid address, and finding it takes time linear in the text.

#include "FuzzSupport.h"

#include "mail/emailAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    const emailAddress parsed(text);
    const bool valid = emailAddress::containsValidEmailAddress(text);
    if (valid)
        FUZZ_CHECK(!parsed.isEmpty(), text);
    if (!parsed.isEmpty()) {
        const QString address = parsed.address();
        FUZZ_CHECK(address.count(u'@') == 1, address);
        FUZZ_CHECK(emailAddress::containsValidEmailAddress(address), address);
        for (QChar c : address)
            FUZZ_CHECK(!c.isSpace() && c != u'<' && c != u'>' && c != u'"' && c != u',', address);
        FUZZ_CHECK(text.contains(address), text);
        FUZZ_CHECK(!parsed.name().isEmpty(), text);
    }
    // Every address read out of a typed list is one valid address.
    for (const emailAddress &listed : emailAddress::parseList(text).addresses)
        FUZZ_CHECK(emailAddress::containsValidEmailAddress(listed.address()), text);
    FuzzSupport::checkLinearTime(input, [](const QByteArray &bytes) {
        const QString repeated = QString::fromUtf8(bytes);
        (void)emailAddress(repeated);
        (void)emailAddress::containsValidEmailAddress(repeated);
        (void)emailAddress::parseList(repeated);
    });
    return 0;
}
