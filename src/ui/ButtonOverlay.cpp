/*
 * Implements the button handling that alerts and sheets share. makeButton() creates each button
 * and wires it to buttonPressed(), which closes the overlay and then reports the click followed by
 * the dismissal. Escape and Return are mapped onto presses. Subclasses supply the default and
 * cancel indexes and the delegate calls.
 */
#include "ui/ButtonOverlay.h"

#include <QPushButton>

ButtonOverlay::ButtonOverlay(QStringList buttonTitles)
    : Overlay(true)
    , m_buttonTitles(std::move(buttonTitles))
{
}

QPushButton *ButtonOverlay::button(int index) const
{
    // value() gives nullptr for an index out of range, including -1, and for a slot no button was
    // made for.
    return m_buttons.value(index);
}

QPushButton *ButtonOverlay::makeButton(int index, const QString &objectNamePrefix, QWidget *parent)
{
    auto *button = new QPushButton(m_buttonTitles[index], parent);
    button->setObjectName(objectNamePrefix + QString::number(index));
    button->setAccessibleName(m_buttonTitles[index]);
    // Return presses the focused button, as in a dialog.
    button->setAutoDefault(true);
    button->setDefault(index == defaultButtonIndex());
    connect(button, &QPushButton::clicked, this, [this, index] { buttonPressed(index); });
    // The list grows to fit, so buttons can be made in any index order.
    if (m_buttons.size() <= index)
        m_buttons.resize(index + 1);
    m_buttons[index] = button;
    return button;
}

void ButtonOverlay::buttonPressed(int index)
{
    // Only a press that closes the overlay is reported.
    if (!closeOverlay())
        return;
    // The delegate or a slot may delete the overlay; the pointer is checked after each report so
    // nothing runs on a deleted object.
    QPointer<ButtonOverlay> self(this);
    tellDelegateClicked(index);
    if (!self)
        return;
    Q_EMIT clickedButtonAtIndex(index);
    if (self)
        finishDismissal(index);
}

QWidget *ButtonOverlay::initialFocus() const
{
    if (QPushButton *preferred = button(defaultButtonIndex()))
        return preferred;
    return Overlay::initialFocus();
}

void ButtonOverlay::escapePressed()
{
    if (cancelButtonIndex() >= 0)
        buttonPressed(cancelButtonIndex());
    else if (numberOfButtons() == 1)
        buttonPressed(0);
    else
        backdropTapped();
}

void ButtonOverlay::returnPressed()
{
    if (defaultButtonIndex() >= 0)
        buttonPressed(defaultButtonIndex());
}

void ButtonOverlay::dismissWithClickedButtonIndex(int index, bool /*animated*/)
{
    if (closeOverlay())
        finishDismissal(index);
}

void ButtonOverlay::finishDismissal(int index)
{
    QPointer<ButtonOverlay> self(this);
    tellDelegateDismissed(index);
    if (self)
        Q_EMIT didDismissWithButtonIndex(index);
}
