#pragma once

#include <QObject>
#include <QPointer>

// A non-owning reference to a delegate. When the delegate is also a QObject (a
// screen, usually) the reference clears itself when that object is destroyed, so a
// control that outlives its screen stops calling it instead of calling a dead one.
// A delegate that is not a QObject must outlive the control.
template <typename Delegate>
class WeakDelegate
{
public:
    void set(Delegate *delegate)
    {
        m_delegate = delegate;
        m_guard = dynamic_cast<QObject *>(delegate);
        m_guarded = !m_guard.isNull();
    }

    Delegate *get() const
    {
        if (m_guarded && m_guard.isNull())
            return nullptr;
        return m_delegate;
    }

private:
    Delegate *m_delegate = nullptr;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
};
