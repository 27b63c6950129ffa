#pragma once

// What a mail session reports when no screen shows it: the log, stamped as
// the session screen stamps it ("[time] line\n" per line), the progress
// labels and the bar, and whether it asked about held mail or has finished.

#include "mail/MailSession.h"

#include <QStringList>
#include <QTime>

class MailSessionRecorder : public MailSessionObserver
{
public:
    void sessionLine(const QString &line) override
    {
        log += u'[' + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + line + u'\n';
        lines.append(line);
    }
    void sessionProgressLabel(const QString &label) override
    {
        labels.append(label);
        shown.append({label, progress});
    }
    void sessionProgress(float value) override
    {
        progress = value;
        shown.append({labels.value(labels.size() - 1), value});
    }
    void sessionAttachmentWarning() override { ++attachmentWarnings; }
    void sessionHoldsBigMail() override { heldMail = true; }
    void sessionFinished(const MailEnding &end) override
    {
        finished = true;
        ending = end;
    }

    QString log;
    QStringList lines;
    QStringList labels;
    float progress = 0.0f;
    // The label and the bar as they stood after each change of either.
    QList<std::pair<QString, float>> shown;
    int attachmentWarnings = 0;
    bool heldMail = false;
    bool finished = false;
    MailEnding ending;
};
