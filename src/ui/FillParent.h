#pragma once

#include <QObject>

class QWidget;

// Keeps a widget covering the whole of its parent as the parent is resized:
// modal screens and overlays sit over the window this way, outside its layout.
class FillParent : public QObject
{
    Q_OBJECT

public:
    // Installs itself as a child of widget; it goes away with the widget.
    static void attach(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FillParent(QWidget *widget);
    void fill();

    QWidget *m_widget;
};
