#pragma once

#include "relay/socketCommander.h"

#include <QString>

#include <memory>

// What becomes of a weather reply once it is unpacked: run on the session's
// queue with the path of the reply's JSON, before the session logs off. The
// session owns its handler, so a reply is stored even when the screen that
// asked for it has gone meanwhile. Lines for the user go through session.
class WeatherReplyHandler
{
public:
    virtual ~WeatherReplyHandler() = default;
    virtual void processReply(const QString &jsonPath, RelayExchange &session) = 0;
};

// The weather session: after the log-on ("chk" read to its first line end) it
// sends "wx <size>\r\n" and the compressed request "weather.json.bz2", reads
// the reply header "<word> <size>\r\n\r\n" and exactly that many bytes of
// compressed reply, unpacks them and hands them to the handler, then logs off
// ("BYE"). The session core (connection, log-on, time-outs, the one end) is
// socketCommander's.
//
// A commander that has gone counts as cancelled: nothing of the exchange runs
// on for nobody.
class socketForWeather : public socketCommander
{
public:
    // A reply larger than this is refused before anything is read: a forecast
    // is some tens of kilobytes.
    static constexpr qint32 maxReplyBytes = 16 * 1024 * 1024;
    // The unpacked reply may grow to no more than this.
    static constexpr qint64 maxUnpackedReplyBytes = 64 * 1024 * 1024;
    // The request is a few hundred bytes; anything far beyond is not ours.
    static constexpr qint64 maxRequestBytes = 1024 * 1024;

    static std::shared_ptr<socketForWeather> create(std::weak_ptr<socketCommandDelegate> commander,
                                                    RelayEnvironment environment,
                                                    std::shared_ptr<WeatherReplyHandler> replyHandler);

    // The size announced by a reply header, read as the relay writes it:
    // exactly two fields split at single blanks (line ends included), the
    // second's leading number from 1 to maxReplyBytes. nullopt: refused.
    static std::optional<qint32> parseCommand(const QString &header);

    bool isCancelled() const override;

protected:
    socketForWeather(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment,
                     std::shared_ptr<WeatherReplyHandler> replyHandler);

    bool didWriteCommand(int tag) override;
    bool didReadReply(int tag, const QByteArray &data, const QString &text) override;
    void continueAfterLogon() override;
    void sessionWillStart() override;
    double readTimedOut(int tag, qint64 bytesDone) override;
    void socketDidRead(const QByteArray &data, int tag) override;
    void connectionLost(const std::optional<SocketError> &error) override;

private:
    void beginSendingFile(const QString &path);
    void receiveReply(const QByteArray &header);
    void processWeatherFile();
    QString filePath(const QString &name) const;

    std::shared_ptr<WeatherReplyHandler> m_handler;
    std::shared_ptr<QByteArray> m_buffer;
    QString outboundFilePath;
    qint64 m_lastBodyBytes = -1;
};
