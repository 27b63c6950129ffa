/*
 * Keeps the log as committed text in m_statusText plus an optional pending closing line, and shows
 * the two joined. Ordinary appends go onto the widget one at a time. While a closing line is
 * pending, each append re-sets the whole text so that the new line lands above the closing one.
 */
#include "StatusLogView.h"

#include "ui/MediumTime.h"

#include <QLocale>
#include <QScrollBar>
#include <QTime>

#include <utility>

StatusLogView::StatusLogView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_timeFormat(mediumTimeFormat(QLocale()))
{
    setReadOnly(true);
}

QString StatusLogView::stamped(const QString &line) const
{
    return QStringLiteral("[%1] %2\n").arg(QTime::currentTime().toString(m_timeFormat), line);
}

void StatusLogView::appendStampedLine(const QString &line)
{
    const QString entry = stamped(line);
    m_statusText += entry;
    if (!m_closingLine.isEmpty()) {
        show(); // the new line goes above the closing one
        return;
    }
    // chopped(1) drops the entry's trailing newline, because appendPlainText starts a new block by
    // itself.
    appendPlainText(entry.chopped(1));
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void StatusLogView::setClosingLine(const QString &line)
{
    m_closingLine = stamped(line);
    show();
}

void StatusLogView::commitClosingLine()
{
    // Moves the closing line into the committed text and leaves it empty, so later appends take
    // the incremental path again.
    m_statusText += std::exchange(m_closingLine, QString());
}

void StatusLogView::show()
{
    QString text = statusText();
    // Without the chop, the view would end with an empty last line.
    text.chop(1); // the last line's end: the view adds none after it
    setPlainText(text);
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void StatusLogView::clearLog()
{
    m_statusText.clear();
    m_closingLine.clear();
    // Both strings are cleared along with the widget, so statusText() is empty too.
    clear();
}
