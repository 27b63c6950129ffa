#include "PickerView.h"

#include <algorithm>

PickerView::PickerView(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_quiet && row >= 0)
            Q_EMIT didSelectRow(row);
    });
}

void PickerView::setTitles(const QStringList &titles)
{
    m_quiet = true;
    clear();
    addItems(titles);
    m_quiet = false;
}

void PickerView::selectRow(int row, bool /*animated*/)
{
    if (count() == 0)
        return;
    m_quiet = true;
    const int clamped = std::clamp(row, 0, count() - 1);
    setCurrentRow(clamped);
    scrollToItem(item(clamped), QAbstractItemView::PositionAtCenter);
    m_quiet = false;
}

int PickerView::selectedRow() const
{
    return currentRow();
}
