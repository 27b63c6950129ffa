#pragma once

class ActionSheet;

// What an action sheet tells the screen that showed it. Both are optional.
class ActionSheetDelegate
{
public:
    virtual ~ActionSheetDelegate() = default;

    // The user chose a button (or, for a sheet shown from a rectangle or a bar
    // button, tapped outside it: the cancel index, -1 without a cancel button).
    virtual void clickedButtonAtIndex(ActionSheet * /*sheet*/, int /*index*/) {}
    // After every dismissal, including dismissWithClickedButtonIndex() from code.
    virtual void didDismissWithButtonIndex(ActionSheet * /*sheet*/, int /*index*/) {}
};
