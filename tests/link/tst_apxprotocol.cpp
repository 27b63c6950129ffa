/*
 * Checks ApxProtocol's helpers and ApxReplyAssembler with table-driven QtTest cases. Each data
 * function fills columns that its same-named test function fetches row by row. Request frames are
 * compared byte for byte against hand-written hex headers followed by XML bodies. The parsers, the
 * credential digest, the default-password rule, the firewall rewriter and the integer reader are
 * each checked against literal inputs and expected results. replyFrame builds reply frames with
 * the protocol's own header type, so the assembler rows can feed whole frames, single bytes or
 * several joined frames, then check the reported status and the joined payload.
 */
#include "fakes/FakeAccessPoint.h"
#include "link/ApxProtocol.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QTest>

namespace {

// Turns spaced hex such as "00000002 00000003" into raw bytes; the blanks are only there for
// reading and are stripped before decoding.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Builds a reply the way the assembler receives it: a header of five 32-bit fields in network
// order, whose last field is the payload size, then the payload itself. The second and third
// fields are always 9 and 2 here; only kind and result vary between rows.
QByteArray replyFrame(quint32 kind, quint32 result, const QByteArray &payload)
{
    return ReqRespHeader{kind, 9, 2, result, quint32(payload.size())}.toNetOrder() + payload;
}

} // namespace

class TestApxProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each expected frame is a 20-byte header of five big-endian words followed by the body, and
    // the last word is the body length. For authStart the body has 57 characters, hence 00000039;
    // steps framed without a body end in 00000000.
    void requestsAreFramedByteForByte_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray info = "<Info><Router/><Interface name=\"all\" refresh=\"1\"/></Info>";
        QTest::newRow("authStart") << ApxProtocol::frame(ApxStep::authStart, ApxProtocol::authStartBody())
                                   << hex("00000002 00000003 00000002 00000000 00000039") + info;
        QTest::newRow("getConnectionState")
            << ApxProtocol::frame(ApxStep::getConnectionState, ApxProtocol::connectionStateBody())
            << hex("00000002 00000002 00000002 00000000 00000032")
                   + "<Status><Router/><Interface name=\"USB1\"/></Status>";
        QTest::newRow("getDiagnostics")
            << ApxProtocol::frame(ApxStep::getDiagnostics, ApxProtocol::diagnosticsBody())
            << hex("00000002 00000007 00000002 00000000 0000005c")
                   + "<Diag><Interface name=\"USB1\" refresh=\"1\"><var name=\"SS\"/><var name=\"CS\"/></Interface>"
                     "</Diag>";
        // dialScriptBody(0, false) writes its two arguments as the text of the connectMode and
        // userLogin vars.
        QTest::newRow("doDialScript") << ApxProtocol::frame(ApxStep::doDialScript, ApxProtocol::dialScriptBody(0, false))
                                      << hex("00000003 00000001 00000002 00000000 00000051")
                                             + "<Config><var name=\"connectMode\">0</var><var name=\"userLogin\">"
                                               "false</var></Config>";
        QTest::newRow("killOtherConnections: a bare header")
            << ApxProtocol::frame(ApxStep::killOtherConnections) << hex("00000003 00000006 00000002 00000000 00000000");
        QTest::newRow("initFireWall") << ApxProtocol::frame(ApxStep::initFireWall)
                                      << hex("00000003 00000008 00000002 00000000 00000000");
        QTest::newRow("doReboot") << ApxProtocol::frame(ApxStep::doReboot)
                                  << hex("00000003 00000005 00000002 00000000 00000000");
        // connectToNet and startDisconnecting send the same interface body and differ only in the
        // first header word.
        QTest::newRow("connectToNet") << ApxProtocol::frame(ApxStep::connectToNet, ApxProtocol::interfaceBody())
                                      << hex("00000004 00000004 00000002 00000000 00000018")
                                             + "<Interface name=\"USB1\"/>";
        QTest::newRow("startDisconnecting")
            << ApxProtocol::frame(ApxStep::startDisconnecting, ApxProtocol::interfaceBody())
            << hex("00000005 00000004 00000002 00000000 00000018") + "<Interface name=\"USB1\"/>";
        // The credential text is escaped on the way in: the ampersand of "s&lt" becomes "&amp;",
        // so a password that looks like an entity stays literal.
        QTest::newRow("authCredentials")
            << ApxProtocol::frame(ApxStep::authCredentials, ApxProtocol::credentialsBody("s&lt"))
            << hex("00000001 00000000 00000002 00000000 00000030") + "<Auth><Credentials>s&amp;lt</Credentials></Auth>";
    }

    void requestsAreFramedByteForByte()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        // Comparing the spaced hex forms makes a failure point at the differing byte instead of
        // printing two unreadable byte strings.
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    void stepNames()
    {
        QCOMPARE(ApxProtocol::stateString(ApxStep::setFirewallRules), QStringLiteral("setFirewallRules"));
        // Values outside the named steps, here 6 and -1, give "Unknown" rather than failing.
        QCOMPARE(ApxProtocol::stateString(6), QStringLiteral("Unknown"));
        QCOMPARE(ApxProtocol::stateString(-1), QStringLiteral("Unknown"));
    }

    void credentialIsSaltAndTheDigestOfTheFilledBlock()
    {
        // The result is the salt followed by a hex digest. The second comparison ties it to
        // FakeAccessPoint::expectedCredential, so the fake used by other tests accepts exactly
        // what the protocol produces.
        QCOMPARE(ApxProtocol::credential("5a1tS4lt", "AABBCC"), QByteArray("5a8bV5ae1n85037jv272p29rq1d7702l1633g9tx"));
        QCOMPARE(ApxProtocol::credential("5a1tS4lt", "AABBCC"),
                 FakeAccessPoint::expectedCredential("5a1tS4lt", "AABBCC"));
    }

    // Even with a 70-byte salt the call returns normally, and the result still begins with the
    // whole salt, followed by a fixed digest.
    void aSaltBeyondTheBlockIsCutNotOverflowed()
    {
        const QByteArray salt(70, 'S');
        QCOMPARE(ApxProtocol::credential(salt, "secret"), salt + "ae949a2db30683c993b38c645dfc03f8");
    }

    // The default password is the last six characters of the hardware address, or all of it when
    // it is shorter: 00D0C9AABBCC gives AABBCC, ABC gives ABC, and an empty address gives an empty
    // password.
    void defaultPassword_data()
    {
        QTest::addColumn<QByteArray>("hardwareAddress");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("last six") << QByteArray("00D0C9AABBCC") << QByteArray("AABBCC");
        QTest::newRow("exactly six") << QByteArray("AABBCC") << QByteArray("AABBCC");
        QTest::newRow("shorter: all of it") << QByteArray("ABC") << QByteArray("ABC");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void defaultPassword()
    {
        QFETCH(QByteArray, hardwareAddress);
        QFETCH(QByteArray, password);
        QCOMPARE(ApxProtocol::defaultPassword(hardwareAddress), password);
    }

    // The template mixes CRLF and LF line ends; the output has none. Rule 11 is always enabled and
    // both its port bounds get the given port (9999 becomes 4000). Rule 22 is always enabled.
    // Every other .enabled value becomes False when blocking and True otherwise, so rule 1 changes
    // only in the blocking row.
    void firewallText_data()
    {
        QTest::addColumn<QByteArray>("templateText");
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray tmpl = "<Config>\r\n<var name=\"filterRule[1].enabled\">True</var>\n"
                                "<var name=\"filterRule[11].enabled\">False</var>\n"
                                "<var name=\"filterRule[11].dest_port_start\">9999</var>\n"
                                "<var name=\"filterRule[11].dest_port_end\">9999</var>\n"
                                "<var name=\"filterRule[22].enabled\">False</var>\n</Config>\n";
        QTest::newRow("open") << tmpl << false
                              << QByteArray("<Config><var name=\"filterRule[1].enabled\">True</var>"
                                            "<var name=\"filterRule[11].enabled\">True</var>"
                                            "<var name=\"filterRule[11].dest_port_start\">4000</var>"
                                            "<var name=\"filterRule[11].dest_port_end\">4000</var>"
                                            "<var name=\"filterRule[22].enabled\">True</var></Config>");
        QTest::newRow("blocking") << tmpl << true
                                  << QByteArray("<Config><var name=\"filterRule[1].enabled\">False</var>"
                                                "<var name=\"filterRule[11].enabled\">True</var>"
                                                "<var name=\"filterRule[11].dest_port_start\">4000</var>"
                                                "<var name=\"filterRule[11].dest_port_end\">4000</var>"
                                                "<var name=\"filterRule[22].enabled\">True</var></Config>");
        // Marker names and values match in any case and are written back in one spelling.
        // FILTERRULE[11].ENABLED becomes filterRule[11].enabled. X.Enabled with TRUE becomes
        // X.enabled with False, because this row blocks.
        QTest::newRow("markers in upper case")
            << QByteArray("<Config><var name=\"FILTERRULE[11].ENABLED\">FALSE</var>"
                          "<var name=\"filterrule[11].DEST_PORT_START\">9999</var>"
                          "<var name=\"X.Enabled\">TRUE</var></Config>")
            << true
            << QByteArray("<Config><var name=\"filterRule[11].enabled\">True</var>"
                          "<var name=\"filterRule[11].dest_port_start\">4000</var>"
                          "<var name=\"X.enabled\">False</var></Config>");
    }

    void firewallText()
    {
        QFETCH(QByteArray, templateText);
        QFETCH(bool, blocking);
        QFETCH(QByteArray, expected);
        QCOMPARE(ApxProtocol::firewallText(templateText, blocking, 4000), expected);
    }

    // Blocking the shipped template must leave exactly two rules enabled (11 and 22), put port
    // 4000 into rule 11 and strip every newline. The open form must enable more than two. A bundle
    // pointing at a missing folder must yield no template at all, not an empty one.
    void theShippedFirewallTemplateHoldsTheMarkers()
    {
        const Bundle bundle({Bundle::defaultResourceDirectory()}, {});
        const auto text = ApxProtocol::loadFirewallTemplate(bundle);
        QVERIFY(text);
        const QByteArray blocked = ApxProtocol::firewallText(*text, true, 4000);
        QVERIFY(blocked.contains("filterRule[11].enabled\">True"));
        QVERIFY(blocked.contains("filterRule[11].dest_port_start\">4000"));
        QVERIFY(blocked.contains("filterRule[11].dest_port_end\">4000"));
        QVERIFY(blocked.contains("filterRule[22].enabled\">True"));
        QCOMPARE(blocked.count(".enabled\">True"), 2);
        QVERIFY(!blocked.contains('\n'));
        QVERIFY(ApxProtocol::firewallText(*text, false, 4000).count(".enabled\">True") > 2);
        QVERIFY(!ApxProtocol::loadFirewallTemplate(Bundle({QDir::tempPath() + "/no-such-folder"}, {})));
    }

    // Leading and trailing blanks are ignored and digits are read up to the first non-digit ("75%"
    // gives 75). Text with no leading digits, or no text, gives 0. A value beyond 32 bits is
    // clamped to INT_MAX instead of wrapping.
    void cInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "4" << 4;
        QTest::newRow("blanks around") << " 4 " << 4;
        QTest::newRow("trailing text") << "75%" << 75;
        QTest::newRow("negative") << "-2" << -2;
        QTest::newRow("no digits") << "invalid" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("beyond 32 bits") << "99999999999" << INT_MAX;
    }

    void cInteger()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(ApxProtocol::cInteger(text), value);
    }

    // Fields are checked in the order Salt, HWAddr, First, and the first one missing names the
    // error. So a payload that is not XML, or has another root element, reports "Salt is nil".
    // First needs three comma-separated integers: 0,2000,1000 gives first 0, firstTime 2000 and
    // secondTime 1000, while 1,0 is rejected.
    void routerInfo_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("error");
        QTest::newRow("complete") << QByteArray("<Info><Router><Salt>s1</Salt><HWAddr>00D0C9AABBCC</HWAddr>"
                                                "<First>0,2000,1000</First></Router></Info>")
                                  << QString();
        QTest::newRow("no salt") << QByteArray("<Info><Router><HWAddr>h</HWAddr><First>1,0,0</First></Router></Info>")
                                 << "Salt is nil";
        QTest::newRow("no hardware address")
            << QByteArray("<Info><Router><Salt>s</Salt><First>1,0,0</First></Router></Info>") << "HWAddr is nil";
        QTest::newRow("First with two numbers")
            << QByteArray("<Info><Router><Salt>s</Salt><HWAddr>h</HWAddr><First>1,0</First></Router></Info>")
            << "First is nil";
        QTest::newRow("not XML") << QByteArray("\x01\x02garbage") << "Salt is nil";
        QTest::newRow("another root") << QByteArray("<Status><Router><Salt>s</Salt></Router></Status>")
                                      << "Salt is nil";
    }

    void routerInfo()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, error);
        const auto result = ApxProtocol::parseRouterInfo(payload);
        QCOMPARE(result.error, error);
        // An error and a parsed result never come together: info is present exactly when the error
        // text is empty.
        QCOMPARE(bool(result.info), error.isEmpty());
        if (result.info) {
            QCOMPARE(result.info->salt, QByteArray("s1"));
            QCOMPARE(result.info->hardwareAddress, QByteArray("00D0C9AABBCC"));
            QCOMPARE(result.info->first, 0);
            QCOMPARE(result.info->firstTime, 2000);
            QCOMPARE(result.info->secondTime, 1000);
        }
    }

    // Values are trimmed before conversion (" 1" gives 1, "2 " gives 2). A missing element leaves
    // its optional empty rather than zero.
    void connectionStatus()
    {
        const auto s = ApxProtocol::parseConnectionStatus(
            "<Status><Router><RebootNeeded> 1</RebootNeeded></Router><Interface name=\"USB1\"><ConnState>2 "
            "</ConnState><DevState>3</DevState></Interface></Status>");
        QCOMPARE(s.rebootNeeded, std::optional<int>(1));
        QCOMPARE(s.connectionState, std::optional<int>(2));
        QCOMPARE(s.deviceState, std::optional<int>(3));
        const auto missing = ApxProtocol::parseConnectionStatus(
            "<Status><Router/><Interface name=\"USB1\"><ConnState>2</ConnState></Interface></Status>");
        QVERIFY(!missing.rebootNeeded);
        QCOMPARE(missing.connectionState, std::optional<int>(2));
        QVERIFY(!missing.deviceState);
    }

    // The interface's children are taken by position, not by their name attribute: the first is
    // the signal, the second the carrier, and comments in between are skipped. A missing second
    // child keeps the signal and reports "cs is nil". With no children the signal is empty and "ss
    // is nil" is reported.
    void diagnostics_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("error");
        QTest::newRow("both") << QByteArray("<Diag><Interface name=\"USB1\"><var name=\"SS\">75</var>"
                                            "<var name=\"CS\">registered</var></Interface></Diag>")
                              << "75" << QString();
        QTest::newRow("comment between") << QByteArray("<Diag><Interface><!-- x --><var>51</var><var>r</var>"
                                                       "</Interface></Diag>")
                                         << "51" << QString();
        QTest::newRow("no carrier") << QByteArray("<Diag><Interface><var>75</var></Interface></Diag>") << "75"
                                    << "cs is nil";
        QTest::newRow("no children") << QByteArray("<Diag><Interface/></Diag>") << QString() << "ss is nil";
    }

    void diagnostics()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, signal);
        QFETCH(QString, error);
        const auto d = ApxProtocol::parseDiagnostics(payload);
        QCOMPARE(d.error, error);
        QCOMPARE(d.signal.value_or(QString()), signal);
    }

    // A Config reply is accepted only when each child's text is ok in any case. The first refusing
    // child is reported by its name attribute, or by its tag name when it has none, with its text
    // lower-cased. A root other than Config, or a payload that does not parse, is refused with the
    // name Config and empty text.
    void config_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("all ok") << QByteArray("<Config><var name=\"a\">ok</var><var name=\"b\">OK</var></Config>")
                                << true << QString() << QString();
        QTest::newRow("second refuses")
            << QByteArray("<Config><var name=\"connectMode\">ok</var><var name=\"userLogin\">Failed</var></Config>")
            << false << "userLogin" << "failed";
        QTest::newRow("child without attribute") << QByteArray("<Config><result>Busy</result></Config>") << false
                                                 << "result" << "busy";
        QTest::newRow("not a Config document") << QByteArray("<Status/>") << false << "Config" << QString();
        QTest::newRow("unreadable") << QByteArray("<Config><var") << false << "Config" << QString();
    }

    void config()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        QFETCH(QString, text);
        const auto verdict = ApxProtocol::parseConfig(payload);
        QCOMPARE(verdict.accepted, accepted);
        QCOMPARE(verdict.name, name);
        QCOMPARE(verdict.text, text);
    }

    // Each case feeds the pieces in order and expects the status after the
    // last one, and the payload once complete.
    void assembler_data()
    {
        QTest::addColumn<QByteArray>("terminator");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("payload");
        using S = ApxReplyAssembler::Status;
        const QByteArray info = "<Info><Router/></Info>";
        // Its header is 20 bytes, so whole.left(20) is exactly the header and left(7) is part of
        // one.
        const QByteArray whole = replyFrame(2, 0, info);
        QTest::newRow("whole") << QByteArray("</Info>") << QList<QByteArray>{whole} << int(S::Complete) << info;
        QList<QByteArray> bytes;
        // Feeding one byte per read checks that header and payload survive any split of the
        // stream.
        for (char c : whole)
            bytes.append(QByteArray(1, c));
        QTest::newRow("a byte at a time") << QByteArray("</Info>") << bytes << int(S::Complete) << info;
        QTest::newRow("header alone") << QByteArray("</Info>") << QList<QByteArray>{whole.left(20)}
                                      << int(S::Incomplete) << QByteArray();
        QTest::newRow("short header") << QByteArray() << QList<QByteArray>{whole.left(7)} << int(S::Incomplete)
                                      << QByteArray();
        // A reply may span several frames. Their payloads are joined, and the reply completes only
        // once the joined payload ends with the terminator, whether the frames come in one read or
        // in two.
        QTest::newRow("two frames in one read")
            << QByteArray("</Config>")
            << QList<QByteArray>{replyFrame(3, 0, "<Config><var>ok</var>") + replyFrame(3, 0, "</Config>")}
            << int(S::Complete) << QByteArray("<Config><var>ok</var></Config>");
        QTest::newRow("terminator in a later read")
            << QByteArray("</Config>")
            << QList<QByteArray>{replyFrame(3, 0, "<Config>"), replyFrame(3, 0, "</Config>")} << int(S::Complete)
            << QByteArray("<Config></Config>");
        // A line end ahead of the header is skipped rather than read as header bytes.
        QTest::newRow("stray line end before the header")
            << QByteArray("</Info>") << QList<QByteArray>{"\n" + whole} << int(S::Complete) << info;
        // A frame that announces no body completes at once with an empty payload, although the
        // terminator never arrives.
        QTest::newRow("no body announced") << QByteArray("</Config>") << QList<QByteArray>{replyFrame(3, 0, {})}
                                           << int(S::Complete) << QByteArray();
        // A nonzero result field (5 here) completes the reply without waiting for the terminator.
        QTest::newRow("refusal without the terminator")
            << QByteArray("</Info>") << QList<QByteArray>{replyFrame(2, 5, "<x/>")} << int(S::Complete)
            << QByteArray("<x/>");
        // With an empty terminator, the first complete frame ends the reply.
        QTest::newRow("one frame read: first frame ends it")
            << QByteArray() << QList<QByteArray>{replyFrame(1, 0, "anything")} << int(S::Complete)
            << QByteArray("anything");
        // A length of 0x7fffffff makes the assembler report Malformed from the header alone,
        // instead of waiting for that much payload.
        QByteArray huge = ReqRespHeader{2, 3, 2, 0, 0x7fffffff}.toNetOrder();
        QTest::newRow("impossible length") << QByteArray("</Info>") << QList<QByteArray>{huge} << int(S::Malformed)
                                           << QByteArray();
    }

    void assembler()
    {
        QFETCH(QByteArray, terminator);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, status);
        QFETCH(QByteArray, payload);
        ApxReplyAssembler assembler(terminator);
        // The payload is compared only after a Complete status, since Incomplete and Malformed
        // have no payload to check.
        ApxReplyAssembler::Status last = ApxReplyAssembler::Status::Incomplete;
        for (const QByteArray &piece : pieces)
            last = assembler.feed(piece);
        QCOMPARE(int(last), status);
        if (last == ApxReplyAssembler::Status::Complete)
            QCOMPARE(assembler.payload(), payload);
    }
};

QTEST_GUILESS_MAIN(TestApxProtocol)
#include "tst_apxprotocol.moc"
