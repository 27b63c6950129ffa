#pragma once

#include <QPointer>
#include <QWidget>

// The focus mark of the scrolling views (pages, logs, grids) that the style
// leaves unmarked when they show no text cursor: a ring laid over the view
// that has the focus, as a child of it, following it as the focus moves.
// One per window; it ignores the mouse and takes no focus.
class FocusRing : public QWidget
{
    Q_OBJECT

public:
    // Starts marking the scrolling views of window.
    static void attach(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FocusRing(QWidget *window);
    void focusMoved(QWidget *now);
    void place();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_marked;
};
