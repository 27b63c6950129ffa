#pragma once

#include <QLabel>

// A label that never asks for more room than an ellipsis: text that does not
// fit is cut at its end with "…", so a long title or name cannot widen the
// screen that shows it. One line by default; with word wrap, the whole lines
// that fit the label's height, the last of them cut when text is left over
// (never a line shown in part). text() stays the whole text, for screen
// readers and tests. Rich text and pictures are drawn as QLabel draws them.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // With word wrap, the height that shows every line of the text whole.
    int heightForWidth(int width) const override;
    // The lines as drawn at the label's present size.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool elides() const;
    QRect textRect() const;
    // The text broken into lines of the given width, as many as fit the
    // height (the last one cut when text is left over).
    QStringList wrappedLines(int width, int height) const;
};
