#include "StatusLogView.h"

#include "ui/MediumTime.h"

#include <QLocale>
#include <QScrollBar>
#include <QTime>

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
