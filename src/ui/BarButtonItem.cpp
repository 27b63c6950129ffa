#include "ui/BarButtonItem.h"

BarButtonItem::BarButtonItem(const QString &title, QObject *parent)
    : QObject(parent)
    , m_title(title)
{
}

void BarButtonItem::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT changed();
}

void BarButtonItem::trigger()
{
    if (m_enabled)
        Q_EMIT triggered();
}
