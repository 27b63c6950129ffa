#include "FaultPoint.h"

#include <QByteArray>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

struct ArmedPoint
{
    QByteArray name;
    int hit = 1; // which hit kills
    mutable std::atomic<int> hits{0};
};

// Read once: the variable is set before the program starts and never changes.
const ArmedPoint *armedPoint()
{
    static const ArmedPoint *const point = []() -> ArmedPoint * {
        const char *value = std::getenv(FaultPoint::environmentVariable);
        if (value == nullptr || *value == '\0')
            return nullptr;
        auto *armed = new ArmedPoint;
        const QByteArray text(value);
        const qsizetype at = text.lastIndexOf('@');
        armed->name = at < 0 ? text : text.left(at);
        if (at >= 0) {
            bool ok = false;
            armed->hit = text.mid(at + 1).toInt(&ok);
            if (!ok || armed->hit < 1)
                armed->hit = 1;
        }
        return armed;
    }();
    return point;
}

} // namespace

namespace FaultPoint {

QString armingValue(Name point, int hit)
{
    const QString name = QString::fromLatin1(point.text());
    return hit == 1 ? name : name + u'@' + QString::number(hit);
}

} // namespace FaultPoint

namespace FaultPoint::detail {

bool armed()
{
    return armedPoint() != nullptr;
}

void reach(const char *name)
{
    const ArmedPoint *point = armedPoint();
    if (point->name != name || point->hits.fetch_add(1) + 1 != point->hit)
        return;
    // Said on stderr with a plain write, so that the test can tell this kill
    // from any other end; then the end itself, which no handler can catch.
    const QByteArray line = "fault point " + point->name + " reached\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
    ::kill(::getpid(), SIGKILL);
}

} // namespace FaultPoint::detail
