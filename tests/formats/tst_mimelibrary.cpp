#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"

#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <glib.h>

#include <memory>

namespace {

// What the MIME library and the GLib beneath it complain of while one lives.
class LibraryComplaints
{
public:
    LibraryComplaints() { m_previous = g_log_set_default_handler(&LibraryComplaints::note, &m_lines); }
    ~LibraryComplaints() { g_log_set_default_handler(m_previous, nullptr); }

    LibraryComplaints(const LibraryComplaints &) = delete;
    LibraryComplaints &operator=(const LibraryComplaints &) = delete;

    const QStringList &lines() const { return m_lines; }

private:
    static void note(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer lines)
    {
        if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
            static_cast<QStringList *>(lines)->append(QStringLiteral("%1: %2").arg(QString::fromUtf8(domain),
                                                                                  QString::fromUtf8(message)));
    }

    GLogFunc m_previous = nullptr;
    QStringList m_lines;
};

// A message with words outside ASCII written and read back, as the Outbox and
// the import do; empty when it came back as written, else what differs.
QString roundTrip(const QString &folder)
{
    const QString subject = QStringLiteral("Grüße aus Tromsø");
    const QString body = QStringLiteral("Ærlig talt: 20 °C på dekk.\r\n");
    MimeMessage written;
    written.setFrom(QStringLiteral("Åse"), QStringLiteral("ase@example.com"));
    written.addTo(QString(), QStringLiteral("home@example.com"));
    written.setSubject(subject);
    written.setTextBody(body);
    const QString path = folder + QStringLiteral("/message.eml");
    if (!written.save(path))
        return QStringLiteral("not saved: ") + written.lastError();
    MimeMessage read;
    if (!read.load(path))
        return QStringLiteral("not read: ") + read.lastError();
    if (read.subject() != subject)
        return QStringLiteral("subject read as ") + read.subject().value_or(QStringLiteral("(none)"));
    if (read.textBody() != body)
        return QStringLiteral("body read as ") + read.textBody().value_or(QStringLiteral("(none)"));
    return QString();
}

} // namespace

// No instance lives across the test functions here: each starts the library
// the way a test or an application of a longer-lived process does.
class MimeLibraryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsAgainAfterTheLastOneWent_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::newRow("one after another") << false;
        QTest::newRow("a nested one inside the first") << true;
    }

    // A process may hold one after another (test after test, application
    // after application): each of them works, and none makes the library
    // complain on stderr.
    void startsAgainAfterTheLastOneWent()
    {
        QFETCH(bool, nested);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const LibraryComplaints complaints;
        {
            const MimeLibrary first;
            const std::unique_ptr<MimeLibrary> inner = nested ? std::make_unique<MimeLibrary>() : nullptr;
            const QString wrong = roundTrip(dir.path());
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        {
            const MimeLibrary second;
            const QString wrong = roundTrip(dir.path());
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        QVERIFY2(complaints.lines().isEmpty(), qPrintable(complaints.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(MimeLibraryTest)
#include "tst_mimelibrary.moc"
