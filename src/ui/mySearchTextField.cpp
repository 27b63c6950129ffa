#include "ui/mySearchTextField.h"

#include <utility>

mySearchTextField::mySearchTextField(QWidget *parent)
    : TextField(parent)
{
    setShouldChange([this](Change &change) { return decide(change); });
}

bool mySearchTextField::shouldUpdate(bool /*deleting*/)
{
    return true;
}

void mySearchTextField::setStateText(const QString &text)
{
    stateTextWillChange(text);
    if (m_deciding)
        m_stateText = text;
    else
        setText(text);
}

bool mySearchTextField::decide(Change &change)
{
    m_deciding = true;
    m_stateText.reset();
    bool accepted = shouldUpdate(change.replacement.isEmpty());
    // The hook changed the state (a token went): the edit now applies to that.
    const std::optional<QString> afterHook = std::exchange(m_stateText, std::nullopt);
    if (afterHook) {
        change.start = int(afterHook->size());
        change.length = 0;
        change.proposedText = *afterHook + change.replacement;
    }
    if (accepted && m_outer)
        accepted = m_outer(change);
    m_deciding = false;
    if (const std::optional<QString> afterOuter = std::exchange(m_stateText, std::nullopt)) {
        // The outer handler changed the state (it made a token): that stands.
        change.proposedText = *afterOuter;
        return true;
    }
    if (afterHook) {
        if (!accepted)
            change.proposedText = *afterHook;
        return true;
    }
    return accepted;
}
