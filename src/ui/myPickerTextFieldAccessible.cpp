/*
 * Gives assistive technology a view of a token field and its tokens. A factory, installed once,
 * builds myPickerTextFieldAccessible for a field and TokenAccessible for a token, and nothing for
 * any other object. The field's interface tells its tokens through its name, value and
 * description, and hands focus to the selected token while the field has the keyboard. Its text
 * interface covers only the typed text: offsets are shifted by typedStart(), the length of the
 * state mark in front, on their way to the line edit, and shifted back on their way out. Token
 * actions go back to the field through cellTouched and requestRemoval.
 */
#include "ui/myPickerTextFieldAccessible.h"

#include "ui/myPickerTextField.h"
#include "ui/myPickerViewCell.h"

#include <QLabel>

#include <algorithm>

namespace {

// The action that takes a token away (a recipient at once, an attachment
// after asking), beside Press, which selects it.
const QString &removeAction()
{
    // A function-local static, so the returned reference stays valid for every caller and the
    // string is built once.
    static const QString name = QStringLiteral("Remove");
    return name;
}

// A token: a list item of its field, named by its label. In a field that
// takes typing it has the keyboard while it is selected there (the field
// moves the selection by Left and Right), so it reads as focused then.
class TokenAccessible : public QAccessibleWidget
{
public:
    explicit TokenAccessible(myPickerViewCell *token)
        : QAccessibleWidget(token, QAccessible::ListItem)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return token()->label();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // The selected flag follows the token itself, so it matches what the capsule paints.
        state.selected = token()->isSelected();
        if (const myPickerTextField *owner = field()) {
            // Focused needs all three: a field that takes typing, this token selected, and the
            // field holding the keyboard. A selected token in an attachment field is never
            // focusable or focused.
            state.focusable = owner->acceptsTyping();
            state.focused = state.focusable && state.selected && owner->hasFocus();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names{QAccessibleActionInterface::pressAction()};
        // Remove is offered only when the token sits in a field and that field says it may go;
        // Press is always listed.
        if (const myPickerTextField *owner = field(); owner && owner->canRemoveCell(token()))
            names << removeAction();
        return names;
    }

    QString localizedActionName(const QString &name) const override
    {
        // The Remove name is returned as it is; any other name keeps the base class's wording.
        return name == removeAction() ? name : QAccessibleWidget::localizedActionName(name);
    }

    QString localizedActionDescription(const QString &name) const override
    {
        if (name == QAccessibleActionInterface::pressAction())
            return QStringLiteral("Selects %1").arg(token()->label());
        if (name == removeAction())
            return QStringLiteral("Removes %1").arg(token()->label());
        return QAccessibleWidget::localizedActionDescription(name);
    }

    void doAction(const QString &name) override
    {
        myPickerTextField *owner = field();
        // A token whose parent is not a token field does nothing on any action.
        if (!owner)
            return;
        // As a touch does: the token is selected, and the keyboard goes to it.
        if (name == QAccessibleActionInterface::pressAction())
            owner->cellTouched(token());
        else if (name == removeAction())
            owner->requestRemoval(token());
    }

private:
    myPickerViewCell *token() const { return static_cast<myPickerViewCell *>(widget()); }
    // Null when the parent is not a myPickerTextField, which is why every caller checks it.
    myPickerTextField *field() const { return qobject_cast<myPickerTextField *>(widget()->parentWidget()); }
};

// Returning nullptr for other objects lets Qt build its usual interfaces for them.
QAccessibleInterface *makeTokenFieldAccessible(const QString & /*className*/, QObject *object)
{
    if (auto *field = qobject_cast<myPickerTextField *>(object))
        return new myPickerTextFieldAccessible(field);
    if (auto *token = qobject_cast<myPickerViewCell *>(object))
        return new TokenAccessible(token);
    return nullptr;
}

} // namespace

myPickerTextFieldAccessible::myPickerTextFieldAccessible(myPickerTextField *field)
    : QAccessibleWidget(field, QAccessible::EditableText)
{
}

void myPickerTextFieldAccessible::installFactory()
{
    // The static lambda runs only on the first call, so making many fields installs the factory
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(makeTokenFieldAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

myPickerTextField *myPickerTextFieldAccessible::field() const
{
    return static_cast<myPickerTextField *>(widget());
}

int myPickerTextFieldAccessible::typedStart() const
{
    // The mark's length: for a text of " ab" with "ab" typed this is 1, and for "" it is 0.
    return int(field()->text().size() - field()->typedText().size());
}

void *myPickerTextFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Only the text interface is answered here; every other interface type goes to the base class.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString myPickerTextFieldAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        const QString name = QAccessibleWidget::text(t);
        const auto *title = qobject_cast<const QLabel *>(field()->leftView());
        // With no accessible name set, the field is named by its title, when that title is a
        // QLabel.
        return name.isEmpty() && title ? title->text() : name;
    }
    case QAccessible::Value: {
        // Tokens come first and the typed text last: tokens "Ann" and "Bob" with "ca" typed read
        // "Ann, Bob, ca".
        QStringList held = tokenLabels();
        if (!field()->typedText().isEmpty())
            held << field()->typedText();
        return held.join(QStringLiteral(", "));
    }
    case QAccessible::Description: {
        // A screen reader reads an editable field by its text, which is only
        // what is typed: the tokens are told here, or the field reads empty.
        QStringList parts{QAccessibleWidget::text(t), tokenLabels().join(QStringLiteral(", "))};
        // Drops an empty base description or an empty token list, so the join leaves no stray ".
        // ".
        parts.removeAll(QString());
        return parts.join(QStringLiteral(". "));
    }
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessibleInterface *myPickerTextFieldAccessible::focusChild() const
{
    // The keyboard stays with the field while a token is selected; the token
    // is where it is.
    if (field()->hasFocus() && field()->selectedCell())
        return QAccessible::queryAccessibleInterface(field()->selectedCell());
    return QAccessibleWidget::focusChild();
}

QStringList myPickerTextFieldAccessible::tokenLabels() const
{
    QStringList labels;
    for (const myPickerViewCell *token : field()->cellViews())
        labels << token->label();
    return labels;
}

QAccessible::State myPickerTextFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = field()->acceptsTyping();
    state.readOnly = !field()->acceptsTyping();
    state.selectableText = true;
    return state;
}

void myPickerTextFieldAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Only selection 0 exists; any other index, or no selection, reports the range 0 to 0.
    if (selectionIndex != 0 || !field()->hasSelectedText())
        return;
    // A selection that reaches into the mark starts at 0, and the end is never reported before the
    // start.
    const int start = std::max(0, field()->selectionStart() - typedStart());
    *startOffset = start;
    *endOffset = std::max(start, field()->selectionEnd() - typedStart());
}

int myPickerTextFieldAccessible::selectionCount() const
{
    return field()->hasSelectedText() ? 1 : 0;
}

void myPickerTextFieldAccessible::addSelection(int startOffset, int endOffset)
{
    // The field has a single selection, so adding one replaces it.
    setSelection(0, startOffset, endOffset);
}

void myPickerTextFieldAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        field()->deselect();
}

void myPickerTextFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // Both ends are clamped into the typed text before the shift. With a one-character mark and
    // "abc" typed, (1, 10) becomes 1 to 3, so the line edit selects from 2 for 2 characters.
    const int start = std::clamp(startOffset, 0, characterCount());
    const int end = std::clamp(endOffset, start, characterCount());
    field()->setSelection(typedStart() + start, end - start);
}

int myPickerTextFieldAccessible::cursorPosition() const
{
    // A cursor standing in the mark reads as offset 0.
    return std::max(0, field()->cursorPosition() - typedStart());
}

void myPickerTextFieldAccessible::setCursorPosition(int position)
{
    field()->setCursorPosition(typedStart() + std::clamp(position, 0, characterCount()));
}

QString myPickerTextFieldAccessible::text(int startOffset, int endOffset) const
{
    const QString typed = field()->typedText();
    // With "hello" typed, (1, 3) returns "el"; a start past the end returns an empty string.
    const int start = std::clamp(startOffset, 0, int(typed.size()));
    return typed.mid(start, std::max(0, endOffset - start));
}

int myPickerTextFieldAccessible::characterCount() const
{
    return int(field()->typedText().size());
}

QRect myPickerTextFieldAccessible::characterRect(int) const
{
    // The typing area: a line edit tells no finer.
    const QRect area = field()->rect().adjusted(field()->cursorOrigin().x(), field()->cursorOrigin().y(), 0, 0);
    // One rectangle serves every offset: from the typing position to the field's bottom right, in
    // screen coordinates.
    return QRect(field()->mapToGlobal(area.topLeft()), area.size());
}

int myPickerTextFieldAccessible::offsetAtPoint(const QPoint &point) const
{
    // A point over the tokens or the mark maps to offset 0.
    return std::max(0, field()->cursorPositionAt(field()->mapFromGlobal(point)) - typedStart());
}

void myPickerTextFieldAccessible::scrollToSubstring(int, int)
{
}

QString myPickerTextFieldAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}
