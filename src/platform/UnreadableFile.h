#pragma once

#include <QString>

// A file of the user's that the program cannot read is kept for whoever wants
// to recover it by hand, never written over: it is moved beside itself as
// "<file>.unreadable" before anything new is written in its place. A copy kept
// there before may hold what the user never entered again (passwords, above
// all), so it stays too: the newer one then takes "<file>.unreadable-2", -3…
namespace UnreadableFile {

// Where the file now lies; empty when it could not be moved, so that it must
// be left alone and not written over.
QString keepAside(const QString &path);

} // namespace UnreadableFile
