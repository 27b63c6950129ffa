#pragma once

#include "ui/Overlay.h"
#include "ui/PopoverDelegate.h"
#include "ui/ViewController.h"
#include "ui/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>

class BarButtonItem;

// A screen shown in a box that points at a rectangle of another view, over the
// window (tablet layouts). It owns its content screen, which appears when the
// popover is presented and disappears when it is dismissed.
//
// A tap outside the box, or Escape, dismisses it (unless the delegate objects) and is
// reported to the delegate and by didDismiss(); dismiss() from code reports
// nothing. A popover also closes with the screen that opened it (the screen
// holding the view it points at): when the user leaves that screen, the
// popover goes too, reported like a tap outside. The box keeps clear of that
// screen's navigation bar and, where it can, of cutting that screen's
// controls in part; the page under it is shaded. The popover deletes itself (and its content) later
// once dismissed; keep it in a QPointer.
class Popover : public Overlay
{
    Q_OBJECT

public:
    explicit Popover(ViewController *content, QWidget *parent = nullptr);

    ViewController *contentViewController() const { return m_content; }

    PopoverDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(PopoverDelegate *delegate) { m_delegate.set(delegate); }

    QSize contentSize() const { return m_contentSize; }
    void setContentSize(const QSize &size);

    // rect is in view's coordinates. Every arrow direction is allowed: the box
    // goes below the rectangle when it fits, else above, right or left.
    // False when there is no view, or when the popover was shown already.
    bool presentFromRect(const QRect &rect, QWidget *view, bool animated);
    // False when the item is not on screen.
    bool presentFromBarButtonItem(BarButtonItem *item, bool animated);
    void dismiss(bool animated);
    bool isPopoverVisible() const { return isShowing(); }

Q_SIGNALS:
    void didDismiss();

protected:
    void layoutPanel() override;
    // The content's opening focus: its first field, never its bar's Cancel.
    QWidget *initialFocus() const override;
    void backdropTapped() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool close(bool animated);
    // Closes and reports, as a dismissal by the user.
    void closeByUser();
    // The part of the overlay the box may take.
    QRect placementArea() const;
    // Where the opening screen's controls other than the anchor show, in
    // the overlay's coordinates.
    QList<QRect> openerControls(const QRect &anchor) const;

    QPointer<ViewController> m_content;
    QSize m_contentSize{320, 480};
    WeakDelegate<PopoverDelegate> m_delegate;
    QPointer<QWidget> m_anchorView;
    // The screen holding the anchor view, when there is one. Kept as a plain
    // widget: its events still come while it is being destroyed.
    QPointer<QWidget> m_opener;
    QRect m_anchorRect;
    bool m_presented = false;
};
