#include "ui/TextField.h"

#include <QFocusEvent>
#include <QValidator>

namespace {

// Every edit QLineEdit makes passes its validator before it is applied, whatever
// its source; that makes the validator the one place where a veto sees them all.
class ShouldChangeValidator : public QValidator
{
public:
    explicit ShouldChangeValidator(TextField *field)
        : QValidator(field)
        , m_field(field)
    {
    }

    State validate(QString &input, int &position) const override
    {
        return m_field->acceptProposedText(input, position) ? Acceptable : Invalid;
    }

private:
    TextField *m_field;
};

} // namespace

TextField::TextField(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new ShouldChangeValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { m_acceptedText = text; });
    // Both are emitted after an edit has passed the validator, so during the veto
    // they still describe the field as it was before the edit.
    connect(this, &QLineEdit::cursorPositionChanged, this, &TextField::rememberCursor);
    connect(this, &QLineEdit::selectionChanged, this, &TextField::rememberCursor);
}

void TextField::rememberCursor()
{
    m_cursorBefore = cursorPosition();
    m_selectionStartBefore = selectionStart();
    m_selectionLengthBefore = int(selectedText().size());
}

void TextField::setSecureTextEntry(bool secure)
{
    setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setText(const QString &text)
{
    m_programmatic = true;
    QLineEdit::setText(text);
    m_programmatic = false;
    m_acceptedText = QLineEdit::text();
    rememberCursor();
}

void TextField::clear()
{
    setText(QString());
}

void TextField::becomeFirstResponder()
{
    setFocus(Qt::OtherFocusReason);
}

void TextField::resignFirstResponder()
{
    clearFocus();
}

bool TextField::acceptProposedText(QString &proposed, int &cursor)
{
    if (m_programmatic || m_asking || proposed == m_acceptedText || !m_shouldChange)
        return true;

    Change change = describeChange(m_acceptedText, proposed, m_cursorBefore, m_selectionStartBefore,
                                   m_selectionLengthBefore);
    change.proposedText = proposed;

    m_asking = true;
    const bool accepted = m_shouldChange(change);
    m_asking = false;
    if (accepted && change.proposedText != proposed) {
        cursor = int(std::min<qsizetype>(cursor, change.proposedText.size()));
        proposed = change.proposedText;
    }
    return accepted;
}

TextField::Change TextField::describeChange(const QString &current, const QString &proposed, int cursor,
                                            int selectionStart, int selectionLength)
{
    const auto size = int(current.size());
    const auto grown = int(proposed.size()) - size;
    auto replaces = [&](int start, int length) {
        const int inserted = grown + length;
        return start >= 0 && length >= 0 && start + length <= size && inserted >= 0
               && QStringView(proposed).left(start) == QStringView(current).left(start)
               && QStringView(proposed).mid(start + inserted) == QStringView(current).mid(start + length);
    };
    auto make = [&](int start, int length) {
        Change change;
        change.start = start;
        change.length = length;
        change.replacement = proposed.mid(start, grown + length);
        return change;
    };

    if (selectionStart >= 0 && selectionLength > 0 && replaces(selectionStart, selectionLength))
        return make(selectionStart, selectionLength);
    if (grown >= 0 && replaces(cursor, 0))
        return make(cursor, 0);
    if (grown < 0 && replaces(cursor + grown, -grown))
        return make(cursor + grown, -grown);
    if (grown < 0 && replaces(cursor, -grown))
        return make(cursor, -grown);

    int prefix = 0;
    const int shorter = int(std::min<qsizetype>(size, proposed.size()));
    while (prefix < shorter && current[prefix] == proposed[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix && current[size - 1 - suffix] == proposed[proposed.size() - 1 - suffix])
        ++suffix;
    return make(prefix, size - prefix - suffix);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!m_editing) {
        m_editing = true;
        Q_EMIT editingDidBegin();
    }
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu or another window taking focus does not end editing.
    if (m_editing && event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        m_editing = false;
        Q_EMIT editingDidEnd();
    }
}
