#pragma once

#include <QObject>

// The application's life events: entering the background (the window is hidden
// or minimised; tests call enterBackground) and termination (quitting begins).
class AppLifecycle : public QObject
{
    Q_OBJECT

public:
    explicit AppLifecycle(QObject *parent = nullptr);

    // Follows the application's state and its quit.
    void watchApplication();

    void enterBackground() { Q_EMIT didEnterBackground(); }
    void terminate() { Q_EMIT willTerminate(); }

Q_SIGNALS:
    void didEnterBackground();
    void willTerminate();
};
