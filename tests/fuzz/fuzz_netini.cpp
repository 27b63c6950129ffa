// "Net.Ini" from the relay: the parsed form must be one "Net.plist" can hold
// (written and read back unchanged), a usable one names a host, a port and a
// profile, and parsing takes time linear in the text.

#include "FuzzSupport.h"

#include "platform/PropertyList.h"
#include "relay/NetIniParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    const NetIniParseResult result = NetIniParser::parse(text);
    if (result.isUsable())
        FUZZ_CHECK(!result.hosts().isEmpty() && !result.ports().isEmpty() && !result.profiles().isEmpty(), text);
    FUZZ_CHECK(result.errors.size() <= NetIniParser::splitLines(text).size(), text);

    // What NetworkConfiguration stores as "Net.plist" must read back as it was written.
    const QByteArray xml = PropertyList::toXml(result.propertyList);
    FUZZ_CHECK(!xml.isEmpty(), text);
    const std::optional<QVariant> back = PropertyList::fromXml(xml);
    FUZZ_CHECK(back.has_value(), QString::fromUtf8(xml));
    FUZZ_CHECK(PropertyList::toXml(*back) == xml, QString::fromUtf8(xml));

    FuzzSupport::checkLinearTime(input, [](const QByteArray &bytes) { (void)NetIniParser::parse(QString::fromUtf8(bytes)); });
    return 0;
}
