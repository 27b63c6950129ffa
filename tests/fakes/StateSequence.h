#pragma once

#include <QList>

#include <algorithm>

// The answers a fake device gives to successive state polls: the script's
// first list until a command (connect, disconnect) starts another; the last
// answer of a list repeats. The device's state outlives connections.
template<typename T>
class StateSequence
{
public:
    void start(const QList<T> &states)
    {
        m_states = states;
        m_next = 0;
        m_started = true;
    }
    // Back to the script's first list.
    void reset()
    {
        m_started = false;
        m_next = 0;
    }
    T next(const QList<T> &initial)
    {
        const QList<T> &states = m_started ? m_states : initial;
        if (states.isEmpty())
            return T{};
        return states.at(std::min<qsizetype>(m_next++, states.size() - 1));
    }

private:
    QList<T> m_states;
    qsizetype m_next = 0;
    bool m_started = false;
};
