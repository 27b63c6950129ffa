/*
 * Records each accessibility update the application sends while one recorder lives, and answers
 * what a screen reader would have spoken. The constructor points a file-level pointer at the
 * recorder and installs the static record as Qt's update handler, keeping the one it replaces; the
 * destructor restores that handler and clears the pointer. Both announced and spoken filter the
 * log through isSpoken.
 */
#include "AccessibilityEvents.h"

#include <QAccessible>
#include <QWidget>

namespace {

// Set only between construction and destruction; record drops events while it is null.
AccessibilityEvents *recordingEvents = nullptr;
QAccessible::UpdateHandler handlerBeforeRecording = nullptr;

// What a reader says for an event on the control that has the focus.
bool isSpoken(const AccessibilityEvents::Event &event)
{
    // A focus event is always spoken; a name or description change is spoken only when its object
    // held the focus, so changes elsewhere on screen do not count.
    switch (event.type) {
    case QAccessible::Focus:
        return true;
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
        return event.focused;
    default:
        return false;
    }
}

} // namespace

AccessibilityEvents::AccessibilityEvents()
{
    Q_ASSERT(!recordingEvents);
    recordingEvents = this;
    handlerBeforeRecording = QAccessible::installUpdateHandler(&AccessibilityEvents::record);
}

AccessibilityEvents::~AccessibilityEvents()
{
    QAccessible::installUpdateHandler(handlerBeforeRecording);
    recordingEvents = nullptr;
}

void AccessibilityEvents::record(QAccessibleEvent *event)
{
    if (!recordingEvents)
        return;
    Event recorded;
    recorded.object = event->object();
    recorded.type = event->type();
    const auto *widget = qobject_cast<const QWidget *>(event->object());
    // Focus is taken at the moment of the event, so later focus moves do not change it; an object
    // that is not a widget is never counted as focused.
    recorded.focused = widget && widget->hasFocus();
    if (QAccessibleInterface *iface = event->accessibleInterface()) {
        recorded.name = iface->text(QAccessible::Name);
        recorded.description = iface->text(QAccessible::Description);
    }
    recordingEvents->m_events.append(recorded);
}

bool AccessibilityEvents::announced(const QString &text) const
{
    for (const Event &event : m_events)
        if (isSpoken(event) && (event.name.contains(text) || event.description.contains(text)))
            return true;
    return false;
}

QStringList AccessibilityEvents::spoken() const
{
    QStringList said;
    for (const Event &event : m_events)
        if (isSpoken(event))
            said << QStringLiteral("%1 | %2").arg(event.name, event.description);
    return said;
}
