#pragma once

#include "ui/Popover.h"
#include "ui/WeakDelegate.h"

// A screen shown in a popover that wants to hear when the user closed the
// popover by tapping outside it (to cancel what it was doing).
class PopoverCommander
{
public:
    virtual ~PopoverCommander() = default;
    virtual void didDismissPopover() = 0;
};

// The popover the home screen opens on tablets. It remembers its commander
// weakly: a commander that is gone is simply not told.
class myPopoverController : public Popover
{
    Q_OBJECT

public:
    explicit myPopoverController(ViewController *content, QWidget *parent = nullptr);

    PopoverCommander *commander() const { return m_commander.get(); }
    void setCommander(PopoverCommander *commander) { m_commander.set(commander); }

private:
    WeakDelegate<PopoverCommander> m_commander;
};
