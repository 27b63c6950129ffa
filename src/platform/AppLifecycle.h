#pragma once

#include <QObject>

// The application's life events: entering the background (the window is hidden
// or minimised; tests call enterBackground) and termination (quitting begins),
// and whether the application is active: on a desktop it is inactive only
// while its window is hidden or minimised (an unfocused window still shows
// what runs). Main thread.
class AppLifecycle : public QObject
{
    Q_OBJECT

public:
    explicit AppLifecycle(QObject *parent = nullptr);

    // Follows the application's state and its quit.
    void watchApplication();

    void enterBackground() { Q_EMIT didEnterBackground(); }
    void terminate() { Q_EMIT willTerminate(); }

    // True until watchApplication learns otherwise.
    bool isActive() const { return m_active; }

Q_SIGNALS:
    void didEnterBackground();
    void willTerminate();
    void activeChanged(bool active);

private:
    void setActive(bool active);

    bool m_active = true;
};
