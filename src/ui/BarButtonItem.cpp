/*
 * Holds a bar button's state. Each setter stores its value and emits changed() only when the value
 * differs, so a repeated value causes no refresh. trigger() emits triggered() only while the item
 * is enabled.
 */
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

// An empty name makes accessibleName() fall back to the title again.
void BarButtonItem::setAccessibleName(const QString &name)
{
    if (name == m_accessibleName)
        return;
    m_accessibleName = name;
    Q_EMIT changed();
}

void BarButtonItem::setAccessibleDescription(const QString &description)
{
    if (description == m_accessibleDescription)
        return;
    m_accessibleDescription = description;
    Q_EMIT changed();
}

void BarButtonItem::setCheckable(bool checkable)
{
    if (checkable == m_checkable)
        return;
    m_checkable = checkable;
    Q_EMIT changed();
}

void BarButtonItem::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    Q_EMIT changed();
}

void BarButtonItem::trigger()
{
    // A disabled item ignores trigger() from code as well as taps.
    if (m_enabled)
        Q_EMIT triggered();
}
