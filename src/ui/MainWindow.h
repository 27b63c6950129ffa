#pragma once

#include "ui/Idiom.h"

#include <QPointer>
#include <QWidget>

class ViewController;

// The application window: phone (320 x 568) or tablet (1024 x 768) size, one
// root screen filling it. Screens that lay themselves out by the tablet's width
// read this window's width, so tests can resize() it to try other widths.
// Showing and hiding the window makes the root screen (or the screen presented
// over it) appear and disappear. No screen widens the window: it keeps its size
// whatever the screens in it would like.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(Idiom idiom, QWidget *parent = nullptr);

    Idiom idiom() const { return m_idiom; }

    ViewController *rootViewController() const { return m_root; }
    // Takes ownership; the previous root screen is deleted later.
    void setRootViewController(ViewController *root);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Idiom m_idiom;
    QPointer<ViewController> m_root;
};
