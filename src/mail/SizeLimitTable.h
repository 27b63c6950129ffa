#pragma once

// The size limits (kB) the size screens offer, row by row, and the way back
// from a stored limit to the row that shows it.
namespace SizeLimitTable {

// Rows the pickers show: 10, 25, 35, 50, 75, 100, 150, 200, 300, 500, 1000 kB.
constexpr int pickerRows = 11;

// The limit of a row. The table goes on past the picker with 10, 2000 and
// 4000 for rows 11 to 13; any row outside 1 to 13 stands for 10.
int findValueForRow(int row);

// The row that shows a stored limit, always one of the picker's rows: a limit
// between two rows shows as the row below it, one past the last row as the last.
int rowForValue(int value);

} // namespace SizeLimitTable
