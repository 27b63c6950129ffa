#pragma once

#include <Qt>

class QString;
class QWidget;

// A section footer holding one line of small text ("footerLabel"). It takes
// the table's width, and its text keeps the rows' inset from either edge, so
// it lines up with the rows at any width instead of sitting in a fixed box.
QWidget *makeTableFooter(const QString &text, Qt::Alignment alignment);
