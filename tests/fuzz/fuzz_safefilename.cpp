// Safe file names: whatever SafeFileName accepts must stay inside its folder
// when joined to it, and must not break a bundle record header.

#include "FuzzSupport.h"

#include "platform/SafeFileName.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const bool valid = SafeFileName::isValid(name);
    FUZZ_CHECK(SafeFileName::check(name, "fuzzing") == valid, name);
    if (!valid)
        return 0;
    FUZZ_CHECK(name.size() >= 1 && name.size() <= 128, name);
    FUZZ_CHECK(name != QLatin1String(".") && !name.contains(QLatin1String("..")), name);
    for (QChar c : name)
        FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'/' && c != u'\\' && c != u' ', name);
    const QString base = QStringLiteral("/data/inbound");
    const QString joined = QDir::cleanPath(base + u'/' + name);
    FUZZ_CHECK(joined.startsWith(base + u'/') && !joined.mid(base.size() + 1).contains(u'/'), joined);
    return 0;
}
