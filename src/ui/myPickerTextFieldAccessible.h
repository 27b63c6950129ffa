#pragma once

#include <QAccessibleWidget>

class myPickerTextField;

// What assistive technology meets in a token field: an editable text named by
// its title ("To:") whose value is what it holds, its tokens' labels and what
// is typed, whose description names its tokens, and whose text is only what
// is typed, never the blank or mark the field keeps for its state. Its tokens
// are its children, each a list item named by its label, selected as it
// shows, focused while the keyboard is on it, with the actions Press (select
// it) and Remove where the user may remove it. Installed for every token
// field with the first one made.
class myPickerTextFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit myPickerTextFieldAccessible(myPickerTextField *field);

    static void installFactory();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QAccessibleInterface *focusChild() const override;

    // QAccessibleTextInterface, over the typed text
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    myPickerTextField *field() const;
    QStringList tokenLabels() const;
    // Where the typed text starts in the field's own text, after its mark.
    int typedStart() const;
};
