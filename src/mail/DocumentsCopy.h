#pragma once

#include <QString>

// Copies a file into the Documents folder under its own name, as the
// attachment viewer saves an attachment.
namespace DocumentsCopy {

enum class Result {
    Saved,
    Exists, // a file of that name is there already and replace was not asked for
    Failed, // the copy (or the removal of the file it replaces) failed; error says why
};

// With replace, an existing file of that name is replaced; it is kept when the
// new copy cannot be made.
Result save(const QString &source, const QString &documents, bool replace, QString *error = nullptr);

// Where save() puts the copy.
QString target(const QString &source, const QString &documents);

} // namespace DocumentsCopy
