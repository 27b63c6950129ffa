#pragma once

#include <QString>

// A file of the user's that the program cannot read is kept for whoever wants
// to recover it by hand, never written over: it is moved beside itself as
// "<file>.unreadable" before anything new is written in its place. An older
// one kept there goes only once this one has taken its place (the move is one
// rename, which replaces it in the same step).
namespace UnreadableFile {

// Where the file now lies; empty when it could not be moved, so that it must
// be left alone and not written over.
QString keepAside(const QString &path);

} // namespace UnreadableFile
