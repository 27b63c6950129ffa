#pragma once

#include "ui/AlertViewDelegate.h"
#include "ui/mySearchTextField.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QVariant>

#include "ui/myPickerViewCell.h"

// A one-line text field that grows downwards and shows each item it holds (a
// recipient, an attachment) as a token, laid out in rows ahead of the typing
// position, with a title at the left (leftView) and an optional button at the
// bottom right (rightView).
//
// The field's own text doubles as its state: "" with no tokens and nothing
// typed, " " with tokens and nothing typed, "`" while a token is selected;
// hasText() is false for all three. Backspace on a field without typed text
// selects the last token, a second one removes it; typing while a token is
// selected replaces the token by what is typed. With nothing typed, Left
// moves the selection onto the last token and on to the ones before it, Right
// back towards the typing position: the keyboard reaches every token, and
// Backspace or Delete then removes the one selected. The field keeps the
// keyboard focus meanwhile; a screen reader follows the selected token.
//
// Sizes come from the field's font: lh = ascent + descent + 1, marginY =
// floor(lh / 1.75), rows lh + 12 apart; tokens 8 apart; a token that does not
// fit after others starts a new row, and one too wide for a whole row takes
// the row's free width, its label cut; the typing area takes a row of its own
// when less than 50 points remain after the last token.
//
// Tokens made with the long-press recognizer (attachments) offer "Delete" in
// an alert (Cancel being its default) from their remove button, or after a
// press held for longPressInterval(); no key typed removes them. A confirmed delete
// removes the token and reports its object by cellDeleted(). The field deletes
// nothing itself: what the object stands for is its owner's to remove.
class myPickerTextField : public mySearchTextField, public AlertViewDelegate
{
    Q_OBJECT

public:
    explicit myPickerTextField(QWidget *parent = nullptr);
    ~myPickerTextField() override;

    // Adds a token with that label and object; withTouchRecognizer gives it the
    // long press. Reported by didAddCellAtIndex.
    void addCellWithText(const QString &label, const QVariant &object, bool withTouchRecognizer = false);
    // Removes that token (reported by didRemoveCellAtIndex); a token the field
    // does not hold changes nothing but lays the field out again.
    void removeCell(myPickerViewCell *cell);
    // Removes every token, without reports, and clears the selection.
    void removeAllCells();
    void setSelectedCell(myPickerViewCell *cell);
    void removeSelectedCell();
    void selectLastCell();
    // Whether the user may remove the token: any token of a field that takes
    // typing (keys remove them), an attachment token only with its remove button.
    bool canRemoveCell(const myPickerViewCell *cell) const;
    // The user asked to remove the token (a screen reader's action): a token
    // of a typing field goes at once, as the keys remove it; an attachment
    // token after the Delete question. Typed text stays.
    void requestRemoval(myPickerViewCell *cell);

    // The objects of the tokens, in token order.
    QVariantList cells() const;
    QList<myPickerViewCell *> cellViews() const { return m_cells; }
    myPickerViewCell *selectedCell() const { return m_selected; }
    int lineCount() const { return m_lineCount; }
    QPoint cursorOrigin() const { return m_cursorOrigin; }

    // Typed text (not one of the state markers).
    bool hasText() const;
    // What the user typed, without the state marker in front.
    QString typedText() const;

    void setText(const QString &text);
    // The text as the field draws it: whole while it is edited or when it
    // fits, else shortened with "…" (a line edit would cut it mid-letter at
    // its edge); a screen reader gets the whole text either way.
    QString shownText() const;
    // Replaces what the user typed, keeping the tokens.
    void setTypedText(const QString &typed);

    QWidget *leftView() const { return m_leftView; }
    // The title shown at the left; the field owns it.
    void setLeftView(QWidget *view);
    QWidget *rightView() const { return m_rightView; }
    // The button at the bottom right; the field owns it.
    void setRightView(QWidget *view);

    // False: the field shows and selects tokens but takes no typing (attachments).
    void setAcceptsTyping(bool accepts);
    bool acceptsTyping() const { return m_acceptsTyping; }

    int longPressInterval() const { return m_longPressInterval; }
    void setLongPressInterval(int ms) { m_longPressInterval = ms; }

    // Lays the tokens out for the current width; the height the field needs.
    int layoutCells();
    int heightWithLines(int lines) const;
    int marginY() const;
    int lineHeight() const;
    // The offered width, the height of lineCount() rows.
    QSize sizeThatFits(int width);
    QSize sizeHint() const override;

    // A touch that began on a token (called by the token).
    void cellTouched(myPickerViewCell *cell);

    void clickedButtonAtIndex(AlertView *alert, int index) override;

Q_SIGNALS:
    void didAddCellAtIndex(int index);
    void didRemoveCellAtIndex(int index);
    // The field took a new height (not reported for the first layout).
    void didResize();
    // The user confirmed deleting this attachment token.
    void cellDeleted(const QVariant &object);

protected:
    bool shouldUpdate(bool deleting) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void stateTextWillChange(const QString &text) override;

private:
    QString stateText() const;
    // Where the line edit draws its text.
    QRect textArea() const;
    void updateHeight();
    void replaceSideView(QWidget *&slot, QWidget *view);
    void placeSideViews();
    void applyTextMargins();
    void showDeleteAlert(myPickerViewCell *cell);
    // Removes the token from the list and the view; its index, or -1.
    int takeCell(myPickerViewCell *cell);
    // Left and Right over the tokens while nothing is typed; false when the
    // key is the line edit's.
    bool moveSelection(int key);
    // Tells a screen reader where the keyboard now is: on the selected token,
    // or back in the field.
    void announceFocus();
    // Tells a screen reader that what the field holds has changed.
    void announceTokens();

    QList<myPickerViewCell *> m_cells;
    QPointer<myPickerViewCell> m_selected;
    QPointer<myPickerViewCell> m_pressed;
    int m_lineCount = 1;
    QPoint m_cursorOrigin;
    QWidget *m_leftView = nullptr;
    QWidget *m_rightView = nullptr;
    bool m_acceptsTyping = true;
    int m_longPressInterval = 1000;
};
