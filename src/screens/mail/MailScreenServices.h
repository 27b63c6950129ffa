#pragma once

#include "mail/MailSession.h"

#include <QPointer>

class NavigationController;
class QWidget;

// What the mail screens are handed by the application: what a mail session
// uses, and where the screens show. The application owns every service for as
// long as it runs.
struct MailScreenServices : MailSession::Environment
{
    bool isTablet = false;
    QWidget *window = nullptr;
    QPointer<NavigationController> navigationController;
};
