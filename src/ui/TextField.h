#pragma once

#include <QLineEdit>

#include <functional>

class QValidator;

// A one-line text field with the hooks screens expect of a phone text field:
// editingDidBegin / editingDidEnd on focus in and out, returnPressed, textEdited
// for the user's edits only, secure entry, and a veto over each edit.
//
// The veto: before an edit of the user's (typing, deleting, pasting, cutting,
// dropping, input methods) is applied, the should-change handler gets the range
// of the current text being replaced, the replacement and the text that would
// result. Returning false refuses the edit: the text stays, and neither
// textChanged nor textEdited is emitted. The handler may also rewrite
// change.proposedText (for example to lower case) and return true: the field
// then holds the rewritten text. It must not set the field's text itself.
// setText() and clear() of this class are programmatic and are never vetoed.
// The veto lives in the field's validator: do not replace it.
class TextField : public QLineEdit
{
    Q_OBJECT

public:
    struct Change
    {
        int start = 0;
        int length = 0;
        QString replacement;
        QString proposedText;
    };
    using ShouldChange = std::function<bool(Change &change)>;

    explicit TextField(QWidget *parent = nullptr);

    void setShouldChange(ShouldChange handler) { m_shouldChange = std::move(handler); }

    bool isSecureTextEntry() const { return echoMode() == QLineEdit::Password; }
    void setSecureTextEntry(bool secure);

    void setText(const QString &text);
    void clear();

    void becomeFirstResponder();
    void resignFirstResponder();
    bool isEditing() const { return m_editing; }

    // What the veto decides for a proposed text; called by the field's validator.
    bool acceptProposedText(QString &proposed, int &cursor);

Q_SIGNALS:
    void editingDidBegin();
    void editingDidEnd();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The range of current that the edit replaced, read from where the cursor and
    // the selection were before it; the smallest difference when they do not tell.
    static Change describeChange(const QString &current, const QString &proposed, int cursor,
                                 int selectionStart, int selectionLength);
    void rememberCursor();

    ShouldChange m_shouldChange;
    int m_cursorBefore = 0;
    int m_selectionStartBefore = -1;
    int m_selectionLengthBefore = 0;
    QString m_acceptedText;
    bool m_programmatic = false;
    bool m_editing = false;
    bool m_asking = false;
};
