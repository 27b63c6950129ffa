/*
 * Sets up the multi-line field so that Tab and Shift+Tab move the focus instead of typing a tab
 * character.
 */
#include "ui/TextView.h"

TextView::TextView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}
