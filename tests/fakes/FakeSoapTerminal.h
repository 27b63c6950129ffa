#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What the terminal answers. Status answers come from a list (the last one
// repeats); after a switch-on the list afterOn runs, after a switch-off afterOff.
struct FakeSoapTerminalScript
{
    QString password = QStringLiteral("terminal-pw");
    QList<int> states = {0};
    QList<int> afterOn = {1, 1, 4};
    QList<int> afterOff = {3, 0};
    // A getStatus reply whose name, value and error elements carry a namespace prefix.
    bool prefixedElements = false;
    QSet<QString> soapFaultFor;  // actions answered with HTTP 500 and a SOAP Fault
    QSet<QString> http500For;    // actions answered with HTTP 500 and no SOAP body
    QSet<QString> closeFor;      // actions answered by closing the connection
    QSet<QString> errorFor;      // actions whose 200 reply holds an error element
    // The terminal answers this many requests, then closes the connection on
    // every further one, as a terminal that lost power or its network does;
    // -1: it never stops answering.
    int answeredRequests = -1;
};

// One request as the terminal understood it.
struct FakeSoapRequest
{
    QString action; // from the SOAPAction header
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString user;
    QString password;
    QString on;       // performTask: "1" or "0"
    QString firewall; // performTask: the firewall exceptions
    QString number;   // setSettings: the dial number
};

// A faithful SOAP terminal on loopback: a small HTTP/1.1 server for
// "POST /sdk/sdk.php" that checks each request's headers and its envelope
// byte for byte against the terminal's own copy of the request texts (values
// XML-unescaped as a SOAP stack would), checks the "guest" user and its
// password, and answers with status documents from its script.
class FakeSoapTerminal : public LoopbackServer
{
public:
    // The address the terminal names its service with (SOAPAction, "sdk" namespace).
    static const QString serviceAddress;

    FakeSoapTerminal();
    ~FakeSoapTerminal() override;

    void setScript(const FakeSoapTerminalScript &script);

    QList<FakeSoapRequest> requests() const;
    // "getStatus", "performTask(1)", "performTask(0)", "setSettings" in order.
    QStringList actions() const;
    QStringList violations() const;

    // The request envelope the terminal expects, values written as given.
    static QByteArray expectedRequest(const QString &action, const QStringList &values);

    struct State;

protected:
    std::unique_ptr<Connection> makeConnection(QTcpSocket *socket, int index) override;

private:
    std::unique_ptr<State> d;
};
