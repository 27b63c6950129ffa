#include "ControlMessages.h"

#include "formats/MimeMessage.h"
#include "platform/SafeFileName.h"

#include <QDateTime>
#include <QDebug>

ControlMessages::ControlMessages(QString outboundDirectory)
    : m_outbound(std::move(outboundDirectory))
{
}

QString ControlMessages::pathFor(const QString &file) const
{
    return m_outbound + u'/' + file + QStringLiteral(".eml");
}

bool ControlMessages::send(const Sender &sender, const QString &subject, const QString &text, const QString &file) const
{
    // Bodies carry personal data (the SMS notice's phone number): only the
    // command's subject reaches the log.
    qDebug().noquote() << "IN SEND COMMAND MESSAGE -->" + subject + "<--";
    // A big-mail id names the file: it must neither leave "outbound" nor break
    // the bundle's record header, which carries the file name.
    if (!SafeFileName::check(file, "control message"))
        return false;
    if (sender.userName.isEmpty() || sender.domain.isEmpty()) {
        qWarning("save eml failed, error is: no account or no mail domain");
        return false;
    }
    const QString robot = QStringLiteral("mailbot@") + sender.domain;
    MimeMessage message;
    const bool built = message.setFrom(sender.displayName, sender.userName + u'@' + sender.domain)
                       && message.addTo(QStringLiteral("mailbot"), robot)
                       && message.setHeader(QStringLiteral("Forward-Path"), u'<' + robot + QStringLiteral(">,"));
    if (!built) {
        qWarning().noquote() << "save eml failed, error is" << message.lastError();
        return false;
    }
    message.setSubject(subject);
    message.setDate(QDateTime::currentDateTime());
    message.setTextBody(text);
    if (!message.save(pathFor(file))) {
        qWarning().noquote() << "save eml failed, error is" << message.lastError();
        return false;
    }
    qDebug("wrote message to file");
    return true;
}
