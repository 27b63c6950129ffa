#include "myPopoverController.h"

myPopoverController::myPopoverController(ViewController *content, QWidget *parent)
    : Popover(content, parent)
{
    setObjectName(QStringLiteral("myPopoverController"));
}
