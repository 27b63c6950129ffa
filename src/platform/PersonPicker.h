#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// A person of the user's contacts, with their mail addresses.
struct Person
{
    QString firstName;
    QString lastName;
    QStringList emailAddresses;
};

// Where recipients are picked from: the user chooses a person and one of their
// mail addresses.
class PersonPicker
{
public:
    virtual ~PersonPicker() = default;

    struct Choice
    {
        Person person;
        QString emailAddress;
    };
    // Shows the picker without blocking; done gets the choice, or none when the
    // user cancelled.
    virtual void pickPerson(QWidget *parent, std::function<void(const std::optional<Choice> &)> done) = 0;
};
