#pragma once

#include <QPlainTextEdit>
#include <QString>

// The log of a screen that runs work over the link: read-only, one line per
// report stamped "[time] text" with the time in the medium style (the
// locale's time with seconds), always scrolled to its last line.
class StatusLogView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit StatusLogView(QWidget *parent = nullptr);

    void appendStampedLine(const QString &line);
    void clearLog();
    // Everything shown, "[time] text\n" per line.
    QString statusText() const { return m_statusText; }

private:
    QString m_statusText;
    QString m_timeFormat;
};
