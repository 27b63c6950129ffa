#include "ui/MainWindow.h"

#include "ui/FocusRing.h"
#include "ui/ViewController.h"

#include <QShowEvent>
#include <QVBoxLayout>

MainWindow::MainWindow(Idiom idiom, QWidget *parent)
    : QWidget(parent)
    , m_idiom(idiom)
{
    setObjectName(QStringLiteral("mainWindow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window keeps the size of the device it stands for (or the size the
    // user gives it): what a screen would like never widens it. A layout's
    // default constraint would raise the window's minimum to the largest
    // minimum any screen ever asked for, and a window once widened never
    // shrinks back; screens fit themselves to the window instead.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    resize(windowSizeFor(idiom));
    FocusRing::attach(this);
}

void MainWindow::setRootViewController(ViewController *root)
{
    if (root == m_root)
        return;
    const bool onScreen = isVisible();
    if (m_root) {
        if (onScreen)
            m_root->windowAppearanceChanged(false);
        layout()->removeWidget(m_root);
        m_root->hide();
        m_root->deleteLater();
    }
    m_root = root;
    if (!root)
        return;
    layout()->addWidget(root);
    root->show();
    if (onScreen)
        root->windowAppearanceChanged(true);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_root && !event->spontaneous())
        m_root->windowAppearanceChanged(true);
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_root && !event->spontaneous())
        m_root->windowAppearanceChanged(false);
}
