#pragma once

#include "platform/PersonPicker.h"

#include <QByteArray>
#include <QList>

// The people of a vCard file (N or FN, and EMAIL lines; folded lines joined).
// People without a mail address are left out.
namespace VCard {
QList<Person> parse(const QByteArray &text);
}
