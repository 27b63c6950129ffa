#pragma once

#include "ui/Idiom.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"
#include "ui/ViewController.h"

#include <QApplication>
#include <QPointer>

#include <memory>

// A screen a test builds alone, shown as the program shows the settings' and
// the connection screens: on the phone in a window of the phone's size; on
// the tablet in a popover (of popoverSize) over the tablet's 1024 x 768
// window, whose screen, titled openerTitle, opened it. Either way the shown
// screen is owned here or by its popover. Pictures are taken of window(), the
// whole of what a person sees.
class ShownInLayout
{
public:
    explicit ShownInLayout(ViewController *content, Idiom idiom = Idiom::Phone,
                           const QString &openerTitle = QStringLiteral("Settings"),
                           const QSize &popoverSize = QSize(320, 480))
        : m_content(content)
    {
        if (idiom == Idiom::Phone) {
            m_phone.reset(content);
            content->resize(windowSizeFor(Idiom::Phone));
            content->show();
            QApplication::setActiveWindow(content);
            return;
        }
        m_tablet = std::make_unique<MainWindow>(Idiom::Tablet);
        auto *opener = new ViewController;
        opener->setTitle(openerTitle);
        m_tablet->setRootViewController(new NavigationController(opener));
        m_tablet->show();
        QApplication::setActiveWindow(m_tablet.get());
        m_popover = new Popover(content);
        m_popover->setContentSize(popoverSize);
        // Pointing at the middle of the navigation bar's lower edge, as from a
        // button of the bar.
        m_popover->presentFromRect(QRect(m_tablet->width() / 2, 43, 1, 1), m_tablet.get(), false);
    }

    ViewController *content() const { return m_content; }
    Popover *popover() const { return m_popover; }
    QWidget *window() const { return m_content ? m_content->window() : nullptr; }

private:
    QPointer<ViewController> m_content;
    std::unique_ptr<ViewController> m_phone;
    std::unique_ptr<MainWindow> m_tablet;
    QPointer<Popover> m_popover;
};
