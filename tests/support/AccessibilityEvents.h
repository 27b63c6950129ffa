#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAccessibleEvent;
class QObject;

// The accessibility events the application sends while it lives, as a screen
// reader hears them: which object, what happened, and the object's name and
// description at that moment. Only one may live at a time: it stands in as
// the application's accessibility update handler and puts the one before it
// back when it goes.
class AccessibilityEvents
{
public:
    struct Event
    {
        QPointer<QObject> object;
        int type = 0; // QAccessible::Event
        QString name;
        QString description;
        // The object had the keyboard focus when the event came.
        bool focused = false;
    };

    AccessibilityEvents();
    ~AccessibilityEvents();

    AccessibilityEvents(const AccessibilityEvents &) = delete;
    AccessibilityEvents &operator=(const AccessibilityEvents &) = delete;

    QList<Event> events() const { return m_events; }

    // Whether a reader was given text on the focused control: the focus came
    // to a control whose name or description held it, or the description or
    // name of the control that had the focus changed to hold it.
    bool announced(const QString &text) const;
    // What was said that way, for a failing test to show.
    QStringList spoken() const;

private:
    static void record(QAccessibleEvent *event);

    QList<Event> m_events;
};
