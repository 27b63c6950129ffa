#pragma once

class Popover;

// What a popover tells its owner. Both are optional.
class PopoverDelegate
{
public:
    virtual ~PopoverDelegate() = default;

    // Asked when the user taps outside; false keeps the popover open.
    virtual bool popoverShouldDismiss(Popover * /*popover*/) { return true; }
    // The user dismissed the popover by tapping outside it. Never sent for
    // dismiss() from code.
    virtual void popoverDidDismiss(Popover * /*popover*/) {}
};
