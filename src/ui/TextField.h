#pragma once

#include <QLineEdit>

#include <functional>
#include <optional>

class QValidator;

// A one-line text field with the hooks screens expect of a phone text field:
// editingDidBegin / editingDidEnd on focus in and out, returnPressed, textEdited
// for the user's edits only, secure entry, and a veto over each edit.
//
// Return: a screen that connects returnPressed answers it itself. Otherwise
// it moves on (FieldReturn): to the next single-line field, or from the last
// one to the press of the screen's default.
//
// The veto: before an edit of the user's (typing, deleting, pasting, cutting,
// dropping, input methods, undo and redo by key or context menu) is applied, the
// should-change handler gets the range of the current text being replaced, the
// replacement and the text that would result. Returning false refuses the edit:
// the text stays, and neither textChanged nor textEdited is emitted. The handler
// may also rewrite change.proposedText (for example to lower case) and return
// true: the field then holds the rewritten text. It must not set the field's
// text itself.
// A user edit is one made while the field handles a person's input (a key, an
// input method, a drop, a mouse button, an action of its context menu). Text
// set by code, through this class or through QLineEdit, is programmatic: never
// vetoed and never a textEdited.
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
        // The field's text before the edit (text() may already show the edit).
        QString currentText;
        QString proposedText;
    };
    using ShouldChange = std::function<bool(Change &change)>;

    explicit TextField(QWidget *parent = nullptr);

    void setShouldChange(ShouldChange handler) { m_shouldChange = std::move(handler); }

    bool isSecureTextEntry() const { return echoMode() == QLineEdit::Password; }
    void setSecureTextEntry(bool secure);

    void setText(const QString &text);
    void clear();

    // The hint shows only while the field is empty, and is then taken away:
    // a screen reader reads a line edit's hint as its description, and
    // "Required" beside a filled field is false.
    void setPlaceholderText(const QString &text);
    QString placeholderText() const { return m_placeholder; }

    void becomeFirstResponder();
    void resignFirstResponder();
    bool isEditing() const { return m_editing; }
    // Shown, enabled, writable and reached by Tab: a place where typing can go.
    bool takesTyping() const;

    // The text as it was before the edit being decided (text() already shows
    // the proposed one then); the text itself otherwise.
    QString acceptedText() const { return m_acceptedText; }

    // What the veto decides for a proposed text; called by the field's validator.
    bool acceptProposedText(QString &proposed, int &cursor);

Q_SIGNALS:
    void editingDidBegin();
    void editingDidEnd();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class HistoryStep { Undo, Redo };

    // Marks what runs inside it as the person's input.
    class UserInput
    {
    public:
        explicit UserInput(TextField *field);
        ~UserInput();

    private:
        TextField *m_field;
    };

    bool askShouldChange(Change &change);
    // QLineEdit applies undo and redo whatever its validator answers, so they
    // are asked about before they are applied.
    void stepHistory(HistoryStep step);
    void applyHistoryStep(HistoryStep step);

    // The range of current that the edit replaced, read from where the cursor and
    // the selection were before it; the smallest difference when they do not tell.
    static Change describeChange(const QString &current, const QString &proposed, int cursor,
                                 int selectionStart, int selectionLength);
    void rememberCursor();

    void showPlaceholderWhileEmpty();

    ShouldChange m_shouldChange;
    QString m_placeholder;
    int m_cursorBefore = 0;
    int m_selectionStartBefore = -1;
    int m_selectionLengthBefore = 0;
    QString m_acceptedText;
    std::optional<QString> m_decided; // the veto's answer for a history step being applied
    int m_userInput = 0;
    bool m_programmatic = false;
    bool m_editing = false;
    bool m_asking = false;
};
