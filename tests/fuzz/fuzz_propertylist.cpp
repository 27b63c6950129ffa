// Property lists ("registration.plist", "Net.plist", the user defaults): any
// bytes are either refused or read; what was read writes out as a list that
// reads back to the same value; reading takes time linear in the input.

#include "FuzzSupport.h"

#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const std::optional<QVariant> value = PropertyList::fromXml(input);
    if (value && value->isValid()) {
        // Written once, a value settles: dates lose their microseconds and text
        // that was not UTF-8 its bad bytes, but a second round trip changes nothing.
        const QByteArray written = PropertyList::toXml(*value);
        FUZZ_CHECK(!written.isEmpty(), QString::fromUtf8(input));
        const std::optional<QVariant> reread = PropertyList::fromXml(written);
        FUZZ_CHECK(reread.has_value(), QString::fromUtf8(written));
        FUZZ_CHECK(PropertyList::toXml(*reread) == written, QString::fromUtf8(written));
    }
    FuzzSupport::checkLinearTime(input, [](const QByteArray &bytes) { (void)PropertyList::fromXml(bytes); });
    return 0;
}
