/*
 * Keeps two maps behind one mutex: values stored in the property-list file, and registered
 * fallbacks held only in memory. Reads try the stored map first, and the typed getters pass the
 * value through the static to* conversions. A set, or a remove that finds a stored value, rewrites
 * the whole file through synchronize and then emits changed. A file that exists but cannot be read
 * is moved aside at construction; if it cannot be moved, every later write is refused.
 */
#include "UserDefaults.h"

#include "PropertyList.h"
#include "UnreadableFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <utility>

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    // Only a property list whose root is a dictionary is taken; a readable file with any other
    // root is treated like an unreadable one.
    if (auto stored = PropertyList::read(filePath); stored && stored->typeId() == QMetaType::QVariantMap) {
        m_stored = stored->toMap();
        return;
    }
    // A missing file means a first start: there is nothing to keep aside and no start problem.
    if (QFileInfo::exists(filePath))
        keepUnreadableFileAside();
}

void UserDefaults::keepUnreadableFileAside()
{
    // The next write would replace a file that cannot be read.
    if (const QString aside = UnreadableFile::keepAside(m_filePath); !aside.isEmpty()) {
        qWarning().noquote() << "the user defaults file cannot be read; it was moved to" << aside;
        m_startProblem = QStringLiteral("Your settings file could not be read. It was kept as %1, and the "
                                        "settings start afresh.")
                             .arg(aside);
        return;
    }
    qWarning().noquote() << "the user defaults file" << m_filePath << "cannot be read, nor moved aside";
    // Refusing all writes keeps the unreadable file as it is; changes then live only in memory for
    // this run.
    m_writesRefused = true;
    m_startProblem = QStringLiteral("Your settings file %1 could not be read. It is left as it is, and settings "
                                    "changed now are not saved.")
                         .arg(m_filePath);
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::object(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_stored.constFind(key); it != m_stored.cend())
        return *it;
    return m_registered.value(key);
}

bool UserDefaults::hasStoredValue(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_stored.contains(key);
}

QString UserDefaults::string(const QString &key) const
{
    return toString(object(key));
}

qlonglong UserDefaults::integer(const QString &key) const
{
    return toInteger(object(key));
}

bool UserDefaults::boolean(const QString &key) const
{
    return toBoolean(object(key));
}

double UserDefaults::real(const QString &key) const
{
    return toReal(object(key));
}

QByteArray UserDefaults::data(const QString &key) const
{
    const QVariant value = object(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantMap UserDefaults::dictionary(const QString &key) const
{
    const QVariant value = object(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

void UserDefaults::set(const QString &key, const QVariant &value, Writer writer)
{
    // An invalid QVariant means removal, so set(key, QVariant()) lets the registered value show
    // through again.
    if (!value.isValid()) {
        remove(key, writer);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stored.insert(key, value);
    }
    // The lock is let go before synchronize, which takes the same non-recursive mutex again.
    synchronize(writer);
    Q_EMIT changed();
}

void UserDefaults::remove(const QString &key, Writer writer)
{
    {
        std::lock_guard lock(m_mutex);
        // Removing a key that has no stored value writes nothing and emits nothing.
        if (!m_stored.remove(key))
            return;
    }
    synchronize(writer);
    Q_EMIT changed();
}

bool UserDefaults::synchronize(Writer writer)
{
    QString error;
    bool firstFailure = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_writesRefused) {
            error = QStringLiteral("%1 could not be read at start and is not written over").arg(m_filePath);
        } else {
            QDir().mkpath(QFileInfo(m_filePath).absolutePath());
            if (PropertyList::write(m_filePath, m_stored, &error)) {
                m_lastWriteError.clear();
                // A write that works resets both writers' flags, so the next failure of either
                // writer is told again.
                m_failureTold[0] = m_failureTold[1] = false;
                return true;
            }
        }
        m_lastWriteError = error;
        // exchange returns the old flag, which is false only on this writer's first failure since
        // the last success: if User fails twice, writeFailed is emitted once.
        firstFailure = !std::exchange(m_failureTold[int(writer)], true);
    }
    // The warning and the signal come after the lock is let go, so direct receivers can call back
    // into this object.
    qWarning().noquote() << "could not write the user defaults:" << error;
    if (firstFailure)
        Q_EMIT writeFailed(error, writer);
    return false;
}

QString UserDefaults::lastWriteError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWriteError;
}

QString UserDefaults::toString(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QByteArray:
        return {};
    case QMetaType::Bool:
        // Booleans become "1" and "0", forms that toBoolean and toInteger read back.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

namespace {

// Like the phone platform, a number beyond the range reads as its nearest end;
// a plain conversion would be undefined there.
qlonglong clampedToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is one past the largest qlonglong and is exact as a double, so >= catches every value
    // that would overflow.
    if (value >= 0x1p63)
        return std::numeric_limits<qlonglong>::max();
    if (value < -0x1p63)
        return std::numeric_limits<qlonglong>::min();
    return qlonglong(value);
}

} // namespace

qlonglong UserDefaults::toInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Like the phone platform: the leading number of the text, else 0.
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        // Example: " -42abc" trims to "-42abc"; the scan stops at index 3, and "-42" converts to
        // -42.
        if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
            ++end;
        const qsizetype firstDigit = end;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        bool ok = false;
        const qlonglong n = text.left(end).toLongLong(&ok);
        if (ok)
            return n;
        // Example: "99999999999999999999" fails toLongLong but has digits, so it reads as the
        // maximum.
        if (end > firstDigit) // digits beyond the range
            return text.startsWith(u'-') ? std::numeric_limits<qlonglong>::min() : std::numeric_limits<qlonglong>::max();
        // Without leading digits, the whole text is tried as a real: ".5" reads 0.5 and truncates
        // to 0, and "abc" fails and reads 0.
        return clampedToInteger(text.toDouble());
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return clampedToInteger(value.toDouble());
    default:
        return value.toLongLong();
    }
}

bool UserDefaults::toBoolean(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // Any other text is true when its leading integer is nonzero: "2x" is true, while "no" and
        // "0" are false.
        return toInteger(value) != 0;
    }
    return value.toBool();
}

double UserDefaults::toReal(const QVariant &value)
{
    // Unlike toInteger, trailing text makes the whole conversion fail, so "1.5kg" reads 0.
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().toDouble();
    return value.toDouble();
}
