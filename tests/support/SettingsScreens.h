#pragma once

// What the settings screens' tests share: the control messages queued in
// "outbound" read back through the MIME library, and the screen shown over
// the account screen.

#include "formats/MimeMessage.h"
#include "screens/settings/accountConfigView.h"
#include "support/LaunchedApp.h"
#include "ui/NavigationController.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>

#include <optional>

struct QueuedControlMessage
{
    QString subject;
    // Decoded, line ends as written.
    QString body;
    QString to;
    QString forwardPath;
};

// The control message queued under that file name, or none.
inline std::optional<QueuedControlMessage> queuedControlMessage(const LaunchedApp &app, const QString &file)
{
    const QString path = app.env.applicationSupport() + QStringLiteral("/outbound/") + file + QStringLiteral(".eml");
    if (!QFile::exists(path))
        return std::nullopt;
    MimeMessage message;
    if (!message.load(path))
        return QueuedControlMessage{};
    const QList<MimeAddress> to = message.to();
    return QueuedControlMessage{message.subject().value_or(QString()), message.textBody().value_or(QString()),
                                to.isEmpty() ? QString() : to.first().address,
                                message.header(QStringLiteral("Forward-Path")).value_or(QString()).trimmed()};
}

// The screen the account screen presents (in its navigation controller).
template <class Screen>
Screen *presentedOver(accountConfigView *account)
{
    auto *navigation = account ? qobject_cast<NavigationController *>(account->presentedViewController()) : nullptr;
    return navigation ? qobject_cast<Screen *>(navigation->topViewController()) : nullptr;
}

// Every line the program writes to the log while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        qInstallMessageHandler(&LogCapture::keep);
    }
    ~LogCapture() { qInstallMessageHandler(nullptr); }

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    static int linesWith(const QString &text)
    {
        return int(std::count_if(lines().cbegin(), lines().cend(), [&](const QString &line) { return line.contains(text); }));
    }

private:
    static void keep(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
};
