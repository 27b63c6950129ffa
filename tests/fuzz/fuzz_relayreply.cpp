// The relay's reply lines as the session reads them: the log-on reply with its
// "chk" counters, the download header "<word> <size> <count>" and the
// configuration size line. Whatever arrives, an accepted reply leaves counters
// and sizes inside the session's limits.

#include "FuzzSupport.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "relay/MailDownload.h"
#include "relay/RelayText.h"
#include "relay/socketCommander.h"

#include <QTemporaryDir>

#include <climits>

namespace {

// A session that is never connected: the reply parsers run on their own.
class ReplyReader : public socketCommander
{
public:
    // The constructor is private, so std::make_shared cannot call it; the factory wraps a plain
    // new in the shared pointer instead.
    static std::shared_ptr<ReplyReader> create(RelayEnvironment environment)
    {
        return std::shared_ptr<ReplyReader>(new ReplyReader(environment));
    }

    // Expose the download parser and the counters kept by socketCommander so the fuzz checks can
    // read them.
    bool parseIncomingHeader(const QString &text) { return m_download.parseIncomingHeader(text); }
    qint32 announcedSize() const { return m_download.announcedSize(); }
    qint32 checkPoint() const { return m_counters.serverCheckPoint; }
    qint32 waitingMessages() const { return m_counters.serverNumberOfEmails; }

private:
    // Passes an empty first argument and a fixed identifier; the session never connects.
    explicit ReplyReader(RelayEnvironment environment)
        : socketCommander({}, environment, QStringLiteral("com.quillon.fuzz.reply"))
    {
    }

    // Initialised after the socketCommander base, so the download parser is handed a fully built
    // session.
    MailDownload m_download{*this};
};

// Members are initialised in declaration order: the folder must exist before the defaults file
// inside it, and defaults, bundle and limits before the reader that is given them.
struct Session
{
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    Bundle bundle{{}, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}}};
    RelayLimits limits;
    std::shared_ptr<ReplyReader> reader
        = ReplyReader::create(RelayEnvironment{defaults, bundle, Timing{0.01}, limits, folder.path()});
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::ensureApplication();
    // Built once and shared by every input, so counters left by one input's log-on reply can still
    // be present when a later input is read.
    static Session session;
    ReplyReader &reader = *session.reader;
    const RelayLimits &limits = session.limits;

    const QByteArray reply = FuzzSupport::bytes(data, size);
    const QString text = RelayText::replyText(reply);
    // The reply text has no CRLF left and never has more UTF-16 units than the reply had bytes.
    FUZZ_CHECK(!text.contains(QLatin1String("\r\n")) && text.size() <= reply.size(), text);

    const QStringList words = text.split(u' ');
    // For each word QString::toInt reads whole, without a leading '+', leadingInt must give the
    // same value, e.g. "42" gives 42 both ways.
    for (const QString &word : words) {
        bool plain = false;
        const int number = word.toInt(&plain);
        if (plain && !word.startsWith(u'+') && !word.startsWith(u' '))
            FUZZ_CHECK(RelayText::leadingInt(word) == number, word);
    }

    if (reader.parseLoginReply(text)) {
        const RelayCounters counters = reader.counters();
        FUZZ_CHECK(words.value(0) == QLatin1String("chk"), text);
        FUZZ_CHECK(counters.serverCheckPoint >= 0 && counters.serverCheckPoint <= limits.maxBundleBytes, text);
        FUZZ_CHECK(counters.clientCheckPoint >= 0 && counters.clientCheckPoint <= limits.maxBundleBytes, text);
        FUZZ_CHECK(counters.serverNumberOfEmails >= 0 && counters.serverNumberOfEmails <= limits.maxWaitingMessages,
                   text);
    } else {
        // A refused log-on reply leaves the counters equal to a default-constructed set.
        FUZZ_CHECK(reader.counters() == RelayCounters{}, text);
    }

    // The download header, after a log-on reply that left a checkpoint.
    if (reader.parseIncomingHeader(text)) {
        // Summed in 64 bits so two large 32-bit values cannot wrap before the limit check, e.g.
        // 2147483647 + 1 stays 2147483648.
        const qint64 end = qint64(reader.checkPoint()) + reader.announcedSize();
        FUZZ_CHECK(reader.announcedSize() > 0 && end <= limits.maxBundleBytes, text);
        FUZZ_CHECK(reader.waitingMessages() >= 0 && reader.waitingMessages() <= limits.maxWaitingMessages, text);
    }

    (void)RelayText::capitalizedWords(text);
    // A credential is only sendable if it has no space, CR or LF.
    if (RelayText::isSendableCredential(text))
        FUZZ_CHECK(!text.contains(u' ') && !text.contains(u'\r') && !text.contains(u'\n'), text);
    FuzzSupport::drainEvents();
    return 0;
}
