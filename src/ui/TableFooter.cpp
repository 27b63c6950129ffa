/*
 * Wraps one small-font QLabel in a plain widget whose horizontal layout insets it by the row inset
 * on both sides, so the caller's alignment applies within that inset width.
 */
#include "ui/TableFooter.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int footerFontSize = 10;
// The text inset of a table row.
constexpr int rowInset = 15;

} // namespace

QWidget *makeTableFooter(const QString &text, Qt::Alignment alignment)
{
    auto *footer = new QWidget;
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(rowInset, 0, rowInset, 0);
    auto *label = new QLabel(text, footer);
    label->setObjectName(QStringLiteral("footerLabel"));
    QFont font = label->font();
    font.setPixelSize(footerFontSize);
    label->setFont(font);
    // Vertical centering is always added to the alignment the caller passes.
    label->setAlignment(alignment | Qt::AlignVCenter);
    layout->addWidget(label);
    return footer;
}
