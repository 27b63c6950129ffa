#include "ui/TextField.h"

#include "ui/FieldReturn.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QSignalBlocker>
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
    connect(this, &QLineEdit::textChanged, this, &TextField::showPlaceholderWhileEmpty);
    // Both are emitted after an edit has passed the validator, so during the veto
    // they still describe the field as it was before the edit.
    connect(this, &QLineEdit::cursorPositionChanged, this, &TextField::rememberCursor);
    connect(this, &QLineEdit::selectionChanged, this, &TextField::rememberCursor);
}

TextField::UserInput::UserInput(TextField *field)
    : m_field(field)
{
    ++m_field->m_userInput;
}

TextField::UserInput::~UserInput()
{
    --m_field->m_userInput;
}

bool TextField::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const UserInput input(this);
        return QLineEdit::event(event);
    }
    default:
        return QLineEdit::event(event);
    }
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    if (!isReadOnly() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        stepHistory(event->matches(QKeySequence::Undo) ? HistoryStep::Undo : HistoryStep::Redo);
        event->accept();
        return;
    }
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Editing finishes as on any Return (returnPressed, editingFinished);
        // then the typing moves on, to the next field or the screen's
        // default, unless the screen answers Return itself. A Return that
        // took the focus elsewhere is used up: it must not go on to press
        // the button the focus went back to. The window's focus is asked, not
        // the application's: keys reach a window that nothing activated.
        const bool screenAnswers = isSignalConnected(QMetaMethod::fromSignal(&QLineEdit::returnPressed));
        QLineEdit::keyPressEvent(event);
        if (window()->focusWidget() != this || (!screenAnswers && FieldReturn::moveOn(this)))
            event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The menu's actions are triggered from the menu's own input, not the
    // field's, so the editing ones are re-wired to run as the person's edits.
    // They are known by their titles: QLineEdit's own slots cannot be told
    // apart reliably by pointer from outside its library.
    const std::pair<QString, std::function<void()>> edits[] = {
        {QLineEdit::tr("&Undo"), [this] { stepHistory(HistoryStep::Undo); }},
        {QLineEdit::tr("&Redo"), [this] { stepHistory(HistoryStep::Redo); }},
        {QLineEdit::tr("Cu&t"), [this] { cut(); }},
        {QLineEdit::tr("&Paste"), [this] { paste(); }},
        {QLineEdit::tr("Delete"), [this] { del(); }},
    };
    for (QAction *action : menu->actions()) {
        const QString title = action->text().section(u'\t', 0, 0);
        for (const auto &[editTitle, edit] : edits) {
            if (title != editTitle)
                continue;
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, edit = edit] {
                const UserInput input(this);
                edit();
            });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextField::stepHistory(HistoryStep step)
{
    const QString before = text();
    QString proposed;
    {
        // Tried with the signals held back and put back, to learn the text it would make.
        const QSignalBlocker quiet(this);
        const int cursor = cursorPosition();
        const int selectionFrom = selectionStart();
        const auto selectionLength = int(selectedText().size());
        m_programmatic = true;
        applyHistoryStep(step);
        proposed = text();
        if (proposed != before)
            applyHistoryStep(step == HistoryStep::Undo ? HistoryStep::Redo : HistoryStep::Undo);
        m_programmatic = false;
        if (selectionFrom >= 0)
            setSelection(selectionFrom, selectionLength);
        else
            setCursorPosition(cursor);
    }
    if (proposed == before)
        return;
    // The cursor says nothing about where a history step acts.
    Change change = describeChange(before, proposed, -1, -1, 0);
    change.currentText = before;
    change.proposedText = proposed;
    if (m_shouldChange && !askShouldChange(change))
        return;
    m_decided = change.proposedText;
    applyHistoryStep(step);
    m_decided.reset();
}

void TextField::applyHistoryStep(HistoryStep step)
{
    if (step == HistoryStep::Undo)
        QLineEdit::undo();
    else
        QLineEdit::redo();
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

void TextField::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    showPlaceholderWhileEmpty();
}

void TextField::showPlaceholderWhileEmpty()
{
    const QString shown = text().isEmpty() ? m_placeholder : QString();
    if (QLineEdit::placeholderText() != shown)
        QLineEdit::setPlaceholderText(shown);
}

bool TextField::takesTyping() const
{
    return isVisible() && isEnabled() && !isReadOnly() && (focusPolicy() & Qt::TabFocus);
}

void TextField::becomeFirstResponder()
{
    setFocus(Qt::OtherFocusReason);
}

void TextField::resignFirstResponder()
{
    clearFocus();
    // Editing outlives a focus lost to a pop-up or another window; ended from
    // there, it ends all the same.
    if (m_editing) {
        m_editing = false;
        Q_EMIT editingDidEnd();
    }
}

bool TextField::acceptProposedText(QString &proposed, int &cursor)
{
    const auto rewrite = [&](const QString &text) {
        if (text == proposed)
            return;
        cursor = int(std::min<qsizetype>(cursor, text.size()));
        proposed = text;
    };
    if (m_decided) {
        rewrite(*m_decided);
        return true;
    }
    if (m_programmatic || m_asking || m_userInput == 0 || proposed == m_acceptedText || !m_shouldChange)
        return true;

    Change change = describeChange(m_acceptedText, proposed, m_cursorBefore, m_selectionStartBefore,
                                   m_selectionLengthBefore);
    change.currentText = m_acceptedText;
    change.proposedText = proposed;
    if (!askShouldChange(change))
        return false;
    rewrite(change.proposedText);
    return true;
}

bool TextField::askShouldChange(Change &change)
{
    m_asking = true;
    const bool accepted = m_shouldChange(change);
    m_asking = false;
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
