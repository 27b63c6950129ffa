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
    // A line kept below every line that comes after it, until the next
    // commitClosingLine: what a run came to stays the last word even when
    // the device's own last words arrive after its report. A second call
    // replaces the first.
    void setClosingLine(const QString &line);
    // The closing line stays where it is; later lines go below it.
    void commitClosingLine();
    // Everything shown, "[time] text\n" per line.
    QString statusText() const { return m_statusText + m_closingLine; }

private:
    QString stamped(const QString &line) const;
    void show();

    QString m_statusText;
    // "[time] text\n", or empty.
    QString m_closingLine;
    QString m_timeFormat;
};
