#include "AppLifecycle.h"

#include <QGuiApplication>

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{
}

void AppLifecycle::watchApplication()
{
    auto app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
            enterBackground();
    });
    connect(app, &QCoreApplication::aboutToQuit, this, &AppLifecycle::terminate);
}
