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

    const QString &current = m_acceptedText;
    int prefix = 0;
    const int shorter = int(std::min(current.size(), proposed.size()));
    while (prefix < shorter && current[prefix] == proposed[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix
           && current[current.size() - 1 - suffix] == proposed[proposed.size() - 1 - suffix])
        ++suffix;

    Change change;
    change.start = prefix;
    change.length = int(current.size()) - prefix - suffix;
    change.replacement = proposed.mid(prefix, proposed.size() - prefix - suffix);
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
