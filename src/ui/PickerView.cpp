/*
 * Makes a list widget into a single-selection picker of centred, fixed-height rows. A quiet flag
 * mutes didSelectRow while code refills the rows or selects one, so the signal reports only the
 * user's changes.
 */
#include "PickerView.h"

#include <algorithm>

namespace {

// As tall as a table row: a row a finger can hit.
constexpr int rowHeight = 44;

} // namespace

PickerView::PickerView(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        // Skips the -1 reported when the list is cleared or loses its current row.
        if (!m_quiet && row >= 0)
            Q_EMIT didSelectRow(row);
    });
}

void PickerView::setTitles(const QStringList &titles)
{
    m_quiet = true;
    clear();
    for (const QString &title : titles) {
        auto *row = new QListWidgetItem(title, this);
        row->setTextAlignment(Qt::AlignCenter);
        // A width of 0 leaves the width to the view; only the height is fixed.
        row->setSizeHint(QSize(0, rowHeight));
    }
    m_quiet = false;
}

void PickerView::selectRow(int row, bool /*animated*/)
{
    if (count() == 0)
        return;
    m_quiet = true;
    // Out-of-range rows are pulled to the nearest one: 10 in a three-row picker selects row 2.
    const int clamped = std::clamp(row, 0, count() - 1);
    setCurrentRow(clamped);
    scrollToItem(item(clamped), QAbstractItemView::PositionAtCenter);
    m_quiet = false;
}

int PickerView::selectedRow() const
{
    return currentRow();
}
