/*
 * Passes QGuiApplication's state changes and its quit on as this class's own signals, and caches
 * whether the application is active, emitting activeChanged only when that value really changes.
 */
#include "AppLifecycle.h"

#include <QGuiApplication>

namespace {

bool isActiveState(Qt::ApplicationState state)
{
    // Inactive (unfocused) counts as active here.
    return state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
}

} // namespace

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{
}

void AppLifecycle::watchApplication()
{
    auto app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application nothing is watched and isActive stays true.
    if (!app)
        return;
    setActive(isActiveState(QGuiApplication::applicationState()));
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        setActive(isActiveState(state));
        // Emitted on every hidden or suspended report, also when the previous report was already
        // one.
        if (!isActiveState(state))
            enterBackground();
    });
    connect(app, &QCoreApplication::aboutToQuit, this, &AppLifecycle::terminate);
}

void AppLifecycle::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged(active);
}
