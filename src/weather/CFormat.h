#pragma once

#include <QString>

#include <cstdio>

// The C library's number formatting into a QString, for the texts that are
// laid out as printf lays them out ("%.0i" writes no digits for 0, which the
// coordinate entry relies on). The formats are the program's own; a text
// longer than the buffer is cut short.
template<typename... Values>
QString cFormat(const char *format, Values... values)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return QString::fromUtf8(buffer);
}
