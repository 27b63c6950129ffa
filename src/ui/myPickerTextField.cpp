/*
 * Shows tokens as child cell widgets in rows inside a line edit, with typing placed after the last
 * one. The line edit's own text is a state marker (kNoTokens, kTokens or kTokenSelected) followed
 * by any typed text; hasText() and typedText() tell the marker from the typing. Adding, selecting
 * and removing tokens reset the marker with setStateText(); layoutCells() wraps the tokens and
 * sets the text margins so typing starts where the last token ends. Deleting a removable token
 * waits for the AlertView's answer in clickedButtonAtIndex().
 */
#include "ui/myPickerTextField.h"

#include "ui/AlertView.h"
#include "ui/myPickerTextFieldAccessible.h"
#include "ui/myPickerViewCell.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {

// The markers: kNoTokens with no tokens, kTokens while tokens show, kTokenSelected while one is
// selected.
const QString kNoTokens;
const QString kTokens = QStringLiteral(" ");
const QString kTokenSelected = QStringLiteral("`");

// Space between rows of tokens, and around a token's text.
constexpr int kRowSpacing = 12;
constexpr int kTokenGap = 8;
constexpr int kSideMargin = 8;
// kRightViewSide is the side of the square a right view takes in the bottom-right corner.
constexpr int kRightViewSide = 38;
// Less room than this after the last token puts the typing area on a row of its own.
constexpr int kMinimumTypingWidth = 50;

} // namespace

myPickerTextField::myPickerTextField(QWidget *parent)
    : mySearchTextField(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setClearButtonEnabled(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Ending an edit always drops the token selection.
    connect(this, &TextField::editingDidEnd, this, [this] { setSelectedCell(nullptr); });
    myPickerTextFieldAccessible::installFactory();
}

myPickerTextField::~myPickerTextField() = default;

void myPickerTextField::addCellWithText(const QString &label, const QVariant &object, bool withTouchRecognizer)
{
    auto *cell = new myPickerViewCell(label, object, this);
    cell->setFont(font());
    // Only such a cell is removable; a long press and a remove request both open the delete alert
    // instead of removing at once.
    if (withTouchRecognizer) {
        cell->setPressRecognizer(true, m_longPressInterval);
        cell->setRemovable();
        connect(cell, &myPickerViewCell::longPressed, this, &myPickerTextField::showDeleteAlert);
        connect(cell, &myPickerViewCell::removeRequested, this, &myPickerTextField::showDeleteAlert);
    }
    m_cells.append(cell);
    cell->show();
    setStateText(kTokens);
    announceTokens();
    Q_EMIT didAddCellAtIndex(int(m_cells.size()) - 1);
}

int myPickerTextField::takeCell(myPickerViewCell *cell)
{
    const int index = int(m_cells.indexOf(cell));
    // A cell not in the field, null included, gives -1 and changes nothing.
    if (index < 0)
        return -1;
    m_cells.removeAt(index);
    if (m_selected == cell)
        m_selected = nullptr;
    cell->hide();
    // deleteLater() waits for the event loop, so the cell stays valid through the rest of the
    // current call chain.
    cell->deleteLater();
    return index;
}

void myPickerTextField::removeCell(myPickerViewCell *cell)
{
    // Read before takeCell(), which clears m_selected.
    const bool wasSelected = cell && cell == m_selected;
    const int index = takeCell(cell);
    if (index >= 0)
        Q_EMIT didRemoveCellAtIndex(index);
    // Runs even for an unknown cell: typed text is kept, otherwise the marker fits the remaining
    // tokens.
    setStateText(hasText() ? acceptedText() : stateText());
    if (index < 0)
        return;
    announceTokens();
    // The keyboard was on the token: it is back in the field.
    if (wasSelected)
        announceFocus();
}

void myPickerTextField::removeAllCells()
{
    for (myPickerViewCell *cell : std::as_const(m_cells)) {
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    m_selected = nullptr;
    if (!hasText())
        setStateText(kNoTokens);
    announceTokens();
}

void myPickerTextField::setSelectedCell(myPickerViewCell *cell)
{
    // Computed before m_selected changes; the old cell is deselected unless it is chosen again.
    const bool changed = cell != m_selected;
    if (m_selected && m_selected != cell)
        m_selected->setSelected(false);
    m_selected = cell;
    if (cell) {
        cell->setSelected(true);
        setStateText(kTokenSelected);
    } else if (!m_cells.isEmpty() && !hasText()) {
        // Typed text stays: clearing the selection never drops what was typed.
        setStateText(kTokens);
    }
    if (changed)
        announceFocus();
}

void myPickerTextField::removeSelectedCell()
{
    if (!m_selected)
        return;
    removeCell(m_selected);
    m_selected = nullptr;
    setStateText(m_cells.isEmpty() ? kNoTokens : kTokens);
}

void myPickerTextField::selectLastCell()
{
    if (!m_cells.isEmpty())
        setSelectedCell(m_cells.last());
}

bool myPickerTextField::canRemoveCell(const myPickerViewCell *cell) const
{
    // A field that takes typing may remove any token, a read-only one only removable tokens; null
    // never.
    return cell && (m_acceptsTyping || cell->isRemovable());
}

void myPickerTextField::requestRemoval(myPickerViewCell *cell)
{
    // Removable tokens ask for confirmation first; the others go at once.
    if (!m_cells.contains(cell) || !canRemoveCell(cell))
        return;
    if (cell->isRemovable())
        showDeleteAlert(cell);
    else
        removeCell(cell);
}

void myPickerTextField::announceFocus()
{
    if (!hasFocus())
        return;
    // The selected token is the focus, or the field itself when none is selected.
    QWidget *focused = m_selected ? static_cast<QWidget *>(m_selected.data()) : this;
    QAccessibleEvent event(focused, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void myPickerTextField::announceTokens()
{
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QVariantList myPickerTextField::cells() const
{
    QVariantList objects;
    for (const myPickerViewCell *cell : m_cells) {
        // Tokens without a valid object are left out, so the list can be shorter than the token
        // count.
        if (cell->object().isValid())
            objects.append(cell->object());
    }
    return objects;
}

bool myPickerTextField::hasText() const
{
    // While an edit is decided, text() already holds the proposed text.
    const QString current = acceptedText();
    return !(current == kNoTokens || current == kTokens || current == kTokenSelected);
}

QString myPickerTextField::typedText() const
{
    if (!hasText())
        return {};
    const QString current = acceptedText();
    // The one-character marker in front of typing is stripped: " bob" gives "bob".
    return current.startsWith(kTokens) || current.startsWith(kTokenSelected) ? current.mid(1) : current;
}

QString myPickerTextField::stateText() const
{
    if (m_selected)
        return kTokenSelected;
    return m_cells.isEmpty() ? kNoTokens : kTokens;
}

void myPickerTextField::setText(const QString &text)
{
    setStateText(text);
}

void myPickerTextField::setTypedText(const QString &typed)
{
    // Empty input restores the marker; otherwise kTokens goes in front when tokens exist, so "bob"
    // becomes " bob".
    setSelectedCell(nullptr);
    if (typed.isEmpty())
        setStateText(stateText());
    else
        setStateText(m_cells.isEmpty() ? typed : kTokens + typed);
}

QRect myPickerTextField::textArea() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    // The line edit's own margins around its text: 2 beside it, 1 above.
    return contents.marginsRemoved(textMargins()).adjusted(2, 1, -2, 0);
}

QString myPickerTextField::shownText() const
{
    const QString current = text();
    const QRect area = textArea();
    // Only typed text in an unfocused field that is wider than the text area is elided; markers
    // show as they are.
    if (hasFocus() || !hasText() || fontMetrics().horizontalAdvance(current) <= area.width())
        return current;
    return fontMetrics().elidedText(current, Qt::ElideRight, area.width());
}

void myPickerTextField::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    // Unchanged text is left to the base class; an elided one is drawn here over the styled panel.
    if (shown == text()) {
        mySearchTextField::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

void myPickerTextField::stateTextWillChange(const QString &text)
{
    updateHeight();
    // The grave accent only marks the selection; nobody should see it.
    QPalette colours = palette();
    // Any other text is black again, so the colour returns once a selection ends.
    colours.setColor(QPalette::Text, text == kTokenSelected ? Qt::transparent : QColor(Qt::black));
    setPalette(colours);
}

void myPickerTextField::setLeftView(QWidget *view)
{
    replaceSideView(m_leftView, view);
}

void myPickerTextField::setRightView(QWidget *view)
{
    replaceSideView(m_rightView, view);
}

void myPickerTextField::replaceSideView(QWidget *&slot, QWidget *view)
{
    // The field owns its side views: the old one is deleted, the new one reparented and shown, and
    // the rows relaid around it.
    delete slot;
    slot = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    placeSideViews();
    layoutCells();
}

void myPickerTextField::setAcceptsTyping(bool accepts)
{
    m_acceptsTyping = accepts;
    // A field that takes no typing is read-only and takes no keyboard focus.
    setReadOnly(!accepts);
    setFocusPolicy(accepts ? Qt::StrongFocus : Qt::NoFocus);
}

int myPickerTextField::lineHeight() const
{
    const QFontMetrics metrics(font());
    return metrics.ascent() + metrics.descent() + 1;
}

int myPickerTextField::marginY() const
{
    // Example: ascent 13 and descent 3 give a line height of 17, so floor(17 / 1.75) = 9.
    return int(std::floor(lineHeight() / 1.75));
}

int myPickerTextField::heightWithLines(int lines) const
{
    const int margin = marginY();
    if (lines <= 0)
        return 2 * margin;
    // With line height 17 and margin 9, two lines need 9 + 34 + 12 + 9 = 64.
    return margin + lineHeight() * lines + kRowSpacing * (lines - 1) + margin;
}

int myPickerTextField::layoutCells()
{
    const int lh = lineHeight();
    const int rowStep = lh + kRowSpacing;
    // A left view pushes the rows 12 past its width; a right view adds its square to the right
    // margin.
    const int marginLeft = m_leftView ? m_leftView->width() + 12 : kSideMargin;
    const int marginRight = m_rightView ? kSideMargin + kRightViewSide : kSideMargin;
    QPoint cursor(marginLeft, marginY());
    int lines = 1;
    // Without a width nothing is placed and one line is reported.
    if (width() > 0) {
        const auto newRow = [&] {
            cursor = QPoint(marginLeft, cursor.y() + rowStep);
            ++lines;
        };
        for (myPickerViewCell *cell : std::as_const(m_cells)) {
            QSize size = cell->sizeThatFits();
            // A token wraps only when not first on its row. Example: width 300, margins 8, tokens
            // 100 wide go at x 8 and 116 and leave the cursor at 224; a third wraps, since 224 +
            // 100 + 8 >= 300.
            if (cursor.x() > marginLeft && cursor.x() + size.width() + marginRight >= width())
                newRow();
            // A token too wide for a row of its own takes the whole row and
            // is shortened there: a row is never left empty, and no room is
            // left unused while its label is cut.
            size.setWidth(std::max(1, std::min(size.width(), width() - marginRight - cursor.x())));
            // Tokens sit 3 pixels above their row's text line.
            cell->setGeometry(QRect(QPoint(cursor.x(), cursor.y() - 3), size));
            cursor.rx() += size.width() + kTokenGap;
        }
        // In the example, 300 - (224 + 8) = 68 keeps typing on the row; under 50 it takes a new
        // one.
        if (width() - (cursor.x() + marginRight) < kMinimumTypingWidth)
            newRow();
    }
    m_cursorOrigin = cursor;
    m_lineCount = lines;
    applyTextMargins();
    // The last row's top, one line and the bottom margin.
    return cursor.y() + lh + marginY();
}

QSize myPickerTextField::sizeThatFits(int width)
{
    // Resizing first makes layoutCells() wrap for the width asked.
    if (width != this->width())
        resize(width, height());
    layoutCells();
    return {width, heightWithLines(m_lineCount)};
}

QSize myPickerTextField::sizeHint() const
{
    // Uses the line count of the last layout without laying out again.
    return {width(), heightWithLines(m_lineCount)};
}

void myPickerTextField::updateHeight()
{
    const int needed = layoutCells();
    // A field still zero high, or already right, is left alone.
    if (height() == 0 || height() == needed)
        return;
    resize(width(), needed);
    update();
    Q_EMIT didResize();
    if (!isEditing())
        return;
    // While editing, the nearest scroll area ancestor with a widget scrolls so the field's top
    // shows at the top.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *scroller = qobject_cast<QScrollArea *>(ancestor);
        if (!scroller || !scroller->widget())
            continue;
        scroller->verticalScrollBar()->setValue(mapTo(scroller->widget(), QPoint(0, 0)).y());
        break;
    }
}

void myPickerTextField::placeSideViews()
{
    if (m_leftView)
        m_leftView->move(kSideMargin, marginY());
    if (m_rightView)
        m_rightView->setGeometry(width() - kRightViewSide, height() - kRightViewSide, kRightViewSide, kRightViewSide);
}

void myPickerTextField::applyTextMargins()
{
    const int right = kSideMargin + (m_rightView ? kRightViewSide : 0);
    // Typing starts at the layout cursor, one pixel higher, with a top margin never below 0.
    setTextMargins(m_cursorOrigin.x(), std::max(0, m_cursorOrigin.y() - 1), right, 0);
}

bool myPickerTextField::shouldUpdate(bool deleting)
{
    // Returns whether the key goes on to the text. With nothing typed, a first Backspace selects
    // the last token and the next removes it; a typed character while a token is selected removes
    // the token and still goes through.
    if (deleting && !hasText() && !m_selected && !m_cells.isEmpty()) {
        selectLastCell();
        return false;
    }
    if (deleting && m_selected) {
        removeSelectedCell();
        return false;
    }
    if (!deleting && !hasText() && m_selected) {
        removeSelectedCell();
        return true;
    }
    return true;
}

void myPickerTextField::keyPressEvent(QKeyEvent *event)
{
    const bool deletes = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (deletes && m_acceptsTyping && !hasText()) {
        // The state marker is not the user's text: the key acts on the tokens.
        shouldUpdate(true);
        event->accept();
        return;
    }
    // Arrows with any modifier but the keypad flag go to the base class.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && moveSelection(event->key())) {
        event->accept();
        return;
    }
    mySearchTextField::keyPressEvent(event);
}

bool myPickerTextField::moveSelection(int key)
{
    // Only with nothing typed: selecting a token takes the place of the text.
    if (!m_acceptsTyping || hasText() || m_cells.isEmpty())
        return false;
    // With nothing selected the position is past the last token, so Left selects the last; Left on
    // the first stays there.
    const int at = m_selected ? int(m_cells.indexOf(m_selected)) : int(m_cells.size());
    if (key == Qt::Key_Left) {
        setSelectedCell(m_cells.at(std::max(0, at - 1)));
        return true;
    }
    if (key == Qt::Key_Right && m_selected) {
        // Right from the last token goes back to the typing position.
        setSelectedCell(at + 1 < m_cells.size() ? m_cells.at(at + 1) : nullptr);
        return true;
    }
    return false;
}

void myPickerTextField::focusInEvent(QFocusEvent *event)
{
    mySearchTextField::focusInEvent(event);
    // A token chosen before the field had the keyboard is where it now is.
    if (m_selected)
        announceFocus();
}

void myPickerTextField::mousePressEvent(QMouseEvent *event)
{
    // A press always drops the token selection; a read-only field takes it no further.
    setSelectedCell(nullptr);
    if (m_acceptsTyping)
        mySearchTextField::mousePressEvent(event);
}

void myPickerTextField::resizeEvent(QResizeEvent *event)
{
    mySearchTextField::resizeEvent(event);
    placeSideViews();
    layoutCells();
}

void myPickerTextField::cellTouched(myPickerViewCell *cell)
{
    setSelectedCell(cell);
    // An editable field also takes the keyboard for the touched token.
    if (m_acceptsTyping)
        becomeFirstResponder();
}

void myPickerTextField::showDeleteAlert(myPickerViewCell *cell)
{
    qInfo() << "touch recognized";
    // Remembered until the alert is answered.
    m_pressed = cell;
    auto *alert = new AlertView(QStringLiteral("Attachment actions"), QStringLiteral("Deleting an attachment cannot be undone!"),
                                this, QStringLiteral("Cancel"), {QStringLiteral("Delete")});
    // The file goes for good: Return, or a key typed on, must not delete it.
    alert->setDefaultButtonIndex(alert->cancelButtonIndex());
    alert->show(window());
}

void myPickerTextField::clickedButtonAtIndex(AlertView * /*alert*/, int index)
{
    // The cell must still be in the field when the answer comes. Only index 1 deletes; any other
    // answer resets the cell's touch state and deselects it.
    myPickerViewCell *cell = m_pressed;
    m_pressed = nullptr;
    if (cell && index == 1 && m_cells.contains(cell)) {
        const QVariant object = cell->object();
        setSelectedCell(cell);
        removeSelectedCell();
        Q_EMIT cellDeleted(object);
    } else if (cell) {
        cell->setTouchRecognized(false);
        setSelectedCell(nullptr);
    }
    // The field gives up the keyboard whatever the answer.
    resignFirstResponder();
}
