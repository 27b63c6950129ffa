#pragma once

#include "platform/Dispatch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The SOAP 1.1 service of the Wi-Fi satellite terminal at
// "http://<terminal address>/sdk/sdk.php": its status, switching its internet
// connection on and off with the firewall exceptions, and the number it dials.
//
// Each call is one HTTP POST and returns only when the reply is in, an error
// came or the transfer timed out; the caller's thread waits. The HTTP work
// runs on the client's own thread, so the caller's queue runs nothing else
// meanwhile. Every value put into a request is XML-escaped.
class KestrelSoapClient
{
public:
    // The terminal's fixed address on its own network, as it names its
    // service in the "sdk" namespace and the SOAPAction header.
    static const QString serviceAddress;
    // The terminal's service user.
    static const QString guestUser;

    // transferTimeoutSeconds bounds each exchange with a terminal that stops
    // answering; it is a limit, not a delay, so it is never scaled down.
    KestrelSoapClient(const QString &terminalAddress, double transferTimeoutSeconds);
    ~KestrelSoapClient();

    KestrelSoapClient(const KestrelSoapClient &) = delete;
    KestrelSoapClient &operator=(const KestrelSoapClient &) = delete;

    // "http://" + terminal address + "/sdk/sdk.php".
    QString soap_url() const { return m_url; }

    // Posts the envelope with body for action; the reply body, or none when
    // there was no reply, an HTTP error (a SOAP fault comes with status 500)
    // or a time-out; the reason goes to the system log.
    std::optional<QByteArray> soapRequest(const QString &body, const QString &action);

    // The terminal's "Internet connection status"; -2 when there is no usable
    // answer (no reply, an HTTP error or fault, an error element, a reply that
    // is not XML).
    int getStatus(const QString &user, const QString &password);
    // Switches the terminal's internet connection on or off, opening the
    // firewall exceptions; the reply is not examined: the next status decides.
    void toggleInternetConnection(const QString &user, const QString &password, bool on,
                                  const QString &firewallExceptions);
    // Sets the number the terminal dials; the error texts of the reply.
    QStringList setPhone(const QString &user, const QString &password, const QString &phone);

    // The request text with body inserted, encoded in UTF-8.
    static QByteArray envelope(const QString &body);
    static QString getStatusBody(const QString &user, const QString &password);
    static QString performTaskBody(const QString &user, const QString &password, bool on,
                                   const QString &firewallExceptions);
    static QString setSettingsBody(const QString &user, const QString &password, const QString &phone);
    // The relay and the web ports the terminal lets through.
    static QString firewallExceptions(const QString &relayHost, quint16 relayPort);

private:
    const QString m_url;
    const int m_transferTimeoutMs;
    std::unique_ptr<SerialQueue> m_http;
};
