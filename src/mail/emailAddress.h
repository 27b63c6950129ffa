#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A display name and a bare mail address, kept apart from the moment they are
// read: the address is the one the message is sent to and the one the
// recipient's token shows; the name only travels beside it.
class emailAddress
{
public:
    // Text typed, pasted or linked into a recipient field, read as a list.
    struct List
    {
        QList<emailAddress> addresses;
        // The entries that are not an address, trimmed, in the order typed.
        QStringList rest;
    };

    emailAddress() = default;
    // The one address text holds ("Ann Lee <ann@example.net>",
    // "ann@example.net"); empty when it holds none, more than one, or
    // anything besides.
    explicit emailAddress(const QString &text);

    // Reads text as an address list (formats/MimeAddressList: commas,
    // semicolons, line breaks, quoted names, comments, groups); each entry
    // that is an address gives its recipients, the others are handed back.
    // A display name that holds an "@" is not kept: it would show one address
    // while the mail goes to another.
    static List parseList(const QString &text);

    // The display name, or the address when no name is set.
    QString name() const { return m_name.isEmpty() ? m_address : m_name; }
    bool hasName() const { return !m_name.isEmpty(); }
    void setName(const QString &name) { m_name = name.trimmed(); }

    QString address() const { return m_address; }
    void setAddress(const QString &address) { m_address = address; }

    bool isEmpty() const { return m_address.isEmpty(); }

private:
    QString m_name;
    QString m_address;
};
