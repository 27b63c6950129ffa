#pragma once

#include <QHash>
#include <QString>

#include <optional>

class Bundle;

// A table of texts by key, read from the resource "<table>.strings" in the
// phone platform's form:
//   /* a comment */
//   "key" = "text with \"quotes\", \\ and \n";
// Texts are UTF-8. A key the table lacks reads as the key itself, as a
// missing translation shows.
class StringsTable
{
public:
    // An unreadable or malformed table is empty (and logged).
    StringsTable(const Bundle &bundle, const QString &table);

    QString value(const QString &key) const;

    static QString lookup(const Bundle &bundle, const QString &table, const QString &key);
    // None when the text is not a strings table; error says where it went wrong.
    static std::optional<QHash<QString, QString>> parse(const QString &text, QString *error = nullptr);

private:
    QHash<QString, QString> m_texts;
};
