#pragma once

#include <QString>

// The one check for every file name built from received or stored data
// (message ids, control-message names, folder names): letters, digits, ".",
// "_" and "-", starting with a letter or digit, at most 128 characters, no "..".
// Such a name can neither leave its folder nor break a bundle record header.
namespace SafeFileName {

bool isValid(const QString &name);

// isValid, and a log line naming what refused it when it is not.
bool check(const QString &name, const char *purpose);

} // namespace SafeFileName
