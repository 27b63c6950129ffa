#pragma once

#include "ui/TextField.h"

#include <optional>

// A text field that can decide about an edit before its outer handler does,
// through the hook shouldUpdate(), and that may change its own text while an
// edit is being decided: such a change (setStateText) becomes the edit's result.
//
// The outer should-change handler is set with setShouldChangeCharacters(); the
// field keeps the kit's veto (setShouldChange) for itself. An edit goes first to
// shouldUpdate(deleting), where deleting means the replacement is empty; a no
// refuses it without asking the outer handler. When the hook or the outer
// handler changed the field's state text meanwhile, that text is the result,
// whatever the outer handler answered.
class mySearchTextField : public TextField
{
    Q_OBJECT

public:
    explicit mySearchTextField(QWidget *parent = nullptr);

    void setShouldChangeCharacters(ShouldChange handler) { m_outer = std::move(handler); }

protected:
    // The field's own say over an edit; the base accepts every edit.
    virtual bool shouldUpdate(bool deleting);
    // Sets the text now, or, while an edit is being decided, makes it the edit's
    // result.
    void setStateText(const QString &text);
    // Runs before every state text is taken, while deciding or not.
    virtual void stateTextWillChange(const QString & /*text*/) {}

private:
    bool decide(Change &change);

    ShouldChange m_outer;
    bool m_deciding = false;
    std::optional<QString> m_stateText;
};
