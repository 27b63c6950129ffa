#pragma once

#include <QSize>
#include <QStringList>

#include <optional>

// The device family the screens lay themselves out for.
enum class Idiom { Phone, Tablet };

// Reads "--idiom=phone" or "--idiom=tablet" from the command line. Phone when the
// option is absent; nullopt when it names an unknown idiom, so the caller can say so.
std::optional<Idiom> idiomFromArguments(const QStringList &arguments);

// The logical window size of each idiom (portrait phone, landscape tablet).
QSize windowSizeFor(Idiom idiom);
