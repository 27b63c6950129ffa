// Big-mail summaries from the relay's "X-BigMail" header: the fields come out
// trimmed and whole, and reading them takes time linear in the header.

#include "FuzzSupport.h"

#include "mail/BigMailSummary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString value = QString::fromUtf8(input);
    const std::optional<BigMailSummary> summary = BigMailSummary::parse(value);
    FUZZ_CHECK(summary.has_value() == (value.count(u';') >= 5), value);
    if (summary) {
        for (const QString &field : {summary->messageId, summary->recipient, summary->senderName,
                                     summary->senderAddress, summary->subject}) {
            FUZZ_CHECK(field == field.trimmed(), field);
            FUZZ_CHECK(!field.contains(u';'), field);
        }
        FUZZ_CHECK(!summary->senderAddress.contains(u'>') && !summary->senderName.contains(u'<'), value);
        FUZZ_CHECK(summary->size >= 0, value);
    }
    FuzzSupport::checkLinearTime(input, [](const QByteArray &bytes) { (void)BigMailSummary::parse(QString::fromUtf8(bytes)); });
    return 0;
}
