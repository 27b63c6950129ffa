#pragma once

#include "ui/Idiom.h"

#include <QString>
#include <QTest>

#include <utility>

// The answers a question before deleting a row is tried with, on both
// layouts: Cancel and Return (the question's default) keep the row, and only
// Delete removes it. The answer column is the button's title, empty for Return.
inline void addDeleteQuestionRows()
{
    QTest::addColumn<Idiom>("idiom");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("deletes");
    for (const auto &[layout, idiom] : {std::pair{"phone", Idiom::Phone}, std::pair{"tablet", Idiom::Tablet}}) {
        QTest::addRow("%s, Cancel", layout) << idiom << QStringLiteral("Cancel") << false;
        QTest::addRow("%s, Return", layout) << idiom << QString() << false;
        QTest::addRow("%s, Delete", layout) << idiom << QStringLiteral("Delete") << true;
    }
}
