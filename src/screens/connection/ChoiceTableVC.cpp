/*
 * Shows sections() as a grouped table, one cell per row, with a checkmark on each row that
 * isChosen reports. A tap passes the index path to choose and reloads the whole table, so every
 * checkmark is drawn again from isChosen.
 */
#include "ChoiceTableVC.h"

#include <QLabel>

namespace {

constexpr int titleFontSize = 16;
constexpr int subtitleFontSize = 12;

void setPixelSize(QLabel *label, int size)
{
    // The label's own font is copied so its family and weight stay; only the pixel size changes.
    QFont font = label->font();
    font.setPixelSize(size);
    label->setFont(font);
}

} // namespace

ChoiceTableVC::ChoiceTableVC(QWidget *parent)
    : TableViewController(TableView::Style::Grouped, parent)
{
}

int ChoiceTableVC::numberOfSections(TableView *)
{
    return int(sections().size());
}

int ChoiceTableVC::numberOfRowsInSection(TableView *, int section)
{
    // value returns a default-built entry for an index that is out of range, so a stale section or
    // row yields no rows or an empty cell instead of failing.
    return int(sections().value(section).rows.size());
}

QString ChoiceTableVC::titleForHeaderInSection(TableView *, int section)
{
    return sections().value(section).header;
}

TableViewCell *ChoiceTableVC::cellForRow(TableView *, const IndexPath &indexPath)
{
    const Row row = sections().value(indexPath.section).rows.value(indexPath.row);
    // A row with an empty subtitle gets the Default style, and its detail label is never touched.
    auto *cell = new TableViewCell(row.subtitle.isEmpty() ? TableViewCell::Style::Default
                                                          : TableViewCell::Style::Subtitle);
    cell->textLabel()->setText(row.title);
    setPixelSize(cell->textLabel(), titleFontSize);
    if (!row.subtitle.isEmpty()) {
        cell->detailTextLabel()->setText(row.subtitle);
        setPixelSize(cell->detailTextLabel(), subtitleFontSize);
    }
    cell->setAccessoryType(isChosen(indexPath) ? TableViewCell::AccessoryType::Checkmark
                                               : TableViewCell::AccessoryType::None);
    return cell;
}

void ChoiceTableVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    choose(indexPath);
    table->reloadData();
}
