#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>

// A device as device detection meets it: reads lines ended by "\n" and
// answers each line it knows with the bytes given for it, as one write; a
// line it does not know gets no answer.
class FakeDetectionTarget : public LoopbackServer
{
public:
    FakeDetectionTarget();
    ~FakeDetectionTarget() override;

    void setReplies(const QMap<QByteArray, QByteArray> &replies);
    // Every line received, without its "\n".
    QList<QByteArray> lines() const;

    struct State;

protected:
    std::unique_ptr<Connection> makeConnection(QTcpSocket *socket, int index) override;

private:
    std::unique_ptr<State> d;
};
