#include "StatusLogView.h"

#include <QLocale>
#include <QScrollBar>
#include <QTime>

namespace {

// The medium time style: the locale's time with seconds and without a zone.
QString mediumTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(u's')) {
        const qsizetype minutes = format.lastIndexOf(u'm');
        if (minutes >= 0)
            format.insert(minutes + 1, QStringLiteral(":ss"));
    }
    return format;
}

} // namespace

StatusLogView::StatusLogView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_timeFormat(mediumTimeFormat(QLocale()))
{
    setReadOnly(true);
}

void StatusLogView::appendStampedLine(const QString &line)
{
    const QString stamped = QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(m_timeFormat), line);
    m_statusText += stamped + u'\n';
    appendPlainText(stamped);
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void StatusLogView::clearLog()
{
    m_statusText.clear();
    clear();
}
