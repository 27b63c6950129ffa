#pragma once

#include "StoreProblem.h"

// A look at the mail store file through a read-only connection of its own,
// so it may run on any thread, beside the store's own connection: whether
// SQLite finds every page of it sound. It reads the whole file (about as long
// as copying it from the disk cache), so it is for the moments before
// received mail is let go of, not for every change.
namespace StoreCheck {

// None when the store is sound or absent; Damaged (with SQLite's first
// finding) when not; another kind when it could not be read at all.
StoreProblem checkPages(const QString &storePath);

} // namespace StoreCheck
