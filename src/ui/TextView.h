#pragma once

#include <QPlainTextEdit>

// The kit's multi-line text field (a mail body, a post). Tab and Shift+Tab
// move the focus on, as in every other control, so a keyboard user can always
// leave it for the bar and its Send or OK; a tab character says nothing in a
// mail or a post. Every editable multi-line field of the program is one.
class TextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextView(QWidget *parent = nullptr);
};
