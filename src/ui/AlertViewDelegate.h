#pragma once

class AlertView;

// What an alert tells the screen that showed it. Both are optional.
class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;

    // The user pressed a button; the alert is already gone from the screen.
    virtual void clickedButtonAtIndex(AlertView * /*alert*/, int /*index*/) {}
    // After every dismissal: a pressed button, or dismissWithClickedButtonIndex().
    virtual void didDismissWithButtonIndex(AlertView * /*alert*/, int /*index*/) {}
};
