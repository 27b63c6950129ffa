#pragma once

#include "platform/PersonPicker.h"

// Recipients picked from a vCard file the user chooses: a file dialog, then a
// sheet with one button for each mail address of each person in it.
class VCardPersonPicker : public PersonPicker
{
public:
    void pickPerson(QWidget *parent, std::function<void(const std::optional<Choice> &)> done) override;
};
