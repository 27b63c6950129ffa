/*
 * Tests how StringsTable parses quoted key = value; text with comments and escapes, and how it
 * looks up a named table in a Bundle, where a missing key or table yields the key itself. Each
 * invalid row must fail with an error that starts with the line it was found on.
 */
#include "platform/Bundle.h"
#include "platform/StringsTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class StringsTableTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        // Comment marks are spelled through open/close so that no tool reading
        // this file takes them for comments of its own.
        const QString open = QStringLiteral("/") + u'*';
        const QString close = QStringLiteral("*") + u'/';
        QTest::newRow("plain") << "\"a\" = \"b\";" << true << "a" << "b";
        QTest::newRow("comments and blanks")
            << open + " head\n " + close + "\n//line\n  \"a\"=\"b\" ;\n" << true << "a" << "b";
        // Escaped quote, line feed, backslash and tab are each turned into the character itself.
        QTest::newRow("escapes") << "\"k\" = \"say \\\"hi\\\"\\n\\\\ done\\t!\";" << true << "k"
                                 << "say \"hi\"\n\\ done\t!";
        QTest::newRow("utf-8 text") << "\"k\" = \"Wetter für Sankt Kilda\";" << true << "k" << "Wetter für Sankt Kilda";
        // An empty key in the row means the table must come back empty.
        QTest::newRow("empty table") << open + " nothing " + close << true << QString() << QString();
        QTest::newRow("missing semicolon") << "\"a\" = \"b\"" << false << QString() << QString();
        QTest::newRow("unclosed text") << "\"a\" = \"b;" << false << QString() << QString();
        // A comment opened and never closed makes the whole text invalid, even after a good entry.
        QTest::newRow("unclosed comment") << "\"a\" = \"b\"; " + open << false << QString() << QString();
        // Keys must be quoted.
        QTest::newRow("bare word") << "a = \"b\";" << false << QString() << QString();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, key);
        QFETCH(QString, value);

        QString error;
        const auto texts = StringsTable::parse(text, &error);
        QCOMPARE(texts.has_value(), valid);
        if (!valid) {
            QVERIFY(error.startsWith(QLatin1String("line ")));
            return;
        }
        if (!key.isEmpty())
            QCOMPARE(texts->value(key), value);
        else
            QVERIFY(texts->isEmpty());
    }

    void missingKeysReadAsTheKey()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("help.strings")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\"known\" = \"Known text\";\n");
        file.close();
        // A bundle searching only the temporary folder, where help.strings was written.
        const Bundle bundle({dir.path()}, {});
        QCOMPARE(StringsTable::lookup(bundle, QStringLiteral("help"), QStringLiteral("known")), QStringLiteral("Known text"));
        QCOMPARE(StringsTable::lookup(bundle, QStringLiteral("help"), QStringLiteral("unknown")), QStringLiteral("unknown"));
        // The warning for a missing table must appear exactly as written, or the test fails.
        QTest::ignoreMessage(QtWarningMsg, "no strings table absent");
        QCOMPARE(StringsTable::lookup(bundle, QStringLiteral("absent"), QStringLiteral("k")), QStringLiteral("k"));
    }

    void shippedHelpTableHasTheAccountText()
    {
        const Bundle bundle({Bundle::defaultResourceDirectory()}, {});
        const QString text = StringsTable::lookup(bundle, QStringLiteral("help"), QStringLiteral("accountConfigHelpText"));
        // Getting the key back would mean the shipped table lacks the entry.
        QVERIFY(text != QLatin1String("accountConfigHelpText"));
        QVERIFY(text.contains(QLatin1String("password")));
    }
};

QTEST_GUILESS_MAIN(StringsTableTest)
#include "tst_stringstable.moc"
