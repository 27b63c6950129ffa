#include "SizeLimitTable.h"

#include <algorithm>

namespace SizeLimitTable {

int findValueForRow(int row)
{
    static constexpr int values[] = {10, 25, 35, 50, 75, 100, 150, 200, 300, 500, 1000, 10, 2000, 4000};
    return row >= 1 && row <= 13 ? values[row] : 10;
}

int rowForValue(int value)
{
    int row = 0;
    if (value >= 500)
        row = 9 + (value - 500) / 500;
    else if (value >= 200)
        row = 7 + (value - 200) / 100;
    else if (value >= 100)
        row = 5 + (value - 100) / 50;
    else if (value >= 50)
        row = 3 + (value - 50) / 25;
    else if (value < 11)
        row = 0;
    else
        row = 1 + (value - 25) / 10;
    // A limit of 1500 and more would name a row the picker does not have.
    return std::clamp(row, 0, pickerRows - 1);
}

} // namespace SizeLimitTable
