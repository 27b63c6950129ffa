#pragma once

#include <QPointer>
#include <QWidget>

class FocusHold;

// The base of alerts, action sheets and popovers: a layer over the whole of a
// window that holds one panel and catches every tap outside it, so nothing under
// it can be touched while it shows. It is a child widget of the window, never a
// separate modal window, and nothing waits for it: answers come by callback.
//
// With no window to cover (no context and no visible top-level window) the panel
// shows as a window of its own.
//
// The keyboard stays in it too (FocusHold): showing it moves the focus into the
// panel, Tab and Shift+Tab go round the panel's controls only, nothing under it
// can take the focus while it is the topmost, Escape does what a tap
// outside or the cancel button does, Return or Enter that no control took goes
// to the default action, and closing it gives the focus back to where it was.
//
// An overlay deletes itself (later) once it has been dismissed.
class Overlay : public QWidget
{
    Q_OBJECT

public:
    // Between being shown and being dismissed.
    bool isShowing() const { return m_showing; }
    // Alerts and action sheets stay above screens presented after them.
    virtual bool staysOnTop() const { return false; }
    // Raises the overlays of window that stay on top above everything else.
    static void raiseStayingOnTop(QWidget *window);
    // The panel it shows; a screen reader names the overlay by it.
    QWidget *panel() const { return m_panel; }
    // Dims what lies under the panel: for a question that holds up the
    // screen under it until it is answered.
    void setDimsBackground(bool dims);

protected:
    explicit Overlay(bool dimsBackground, QWidget *parent = nullptr);

    // Covers the window of context, or the window the user works in when null.
    void showOverlay(QWidget *context);
    // Hides the overlay and deletes it later; false when it was not showing.
    bool closeOverlay();

    // Places panel() inside rect().
    virtual void layoutPanel() = 0;
    // A tap outside the panel.
    virtual void backdropTapped() {}
    // Escape: a tap outside unless a subclass has a better answer.
    virtual void escapePressed() { backdropTapped(); }
    // Return or Enter that the focused control did not take.
    virtual void returnPressed() {}
    // The control that has the focus when the overlay shows: by default the
    // panel's first one that Tab reaches, else the overlay itself.
    virtual QWidget *initialFocus() const;
    // The panel's height for a width, from its layout.
    int panelHeightForWidth(int width) const;
    // Where the panel belongs, in this overlay's coordinates: the box of the
    // popover that holds the context it was shown for (a question asked from
    // a popover's screen stands on that popover), else the whole overlay.
    QRect contextArea() const;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    static QWidget *hostWindow(QWidget *context);

    QWidget *m_panel;
    QPointer<QWidget> m_context;
    FocusHold *m_focusHold;
    bool m_dimsBackground;
    bool m_showing = false;
    bool m_closed = false;
};
