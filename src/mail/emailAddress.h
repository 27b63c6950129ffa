#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A display name and a bare mail address, parsed from typed text such as
// "Ann Lee <ann@example.net>" or "ann@example.net".
class emailAddress
{
public:
    // Text typed into a recipient field, read as a list of recipients.
    struct List
    {
        QList<emailAddress> addresses;
        // The entries that are not an address, trimmed, in the order typed.
        QStringList rest;
    };

    emailAddress() = default;
    // Parses text; without an address in it the object stays empty.
    explicit emailAddress(const QString &text);

    // Whether text is exactly one plausible address, alone or between "<" and
    // ">"; after the ">" only blanks may follow.
    static bool containsValidEmailAddress(const QString &text);
    // Splits text at every comma outside a quoted name and outside angle
    // brackets ("Lee, Ann" <ann@example.net> is one entry) and parses each
    // entry; empty entries (a comma after a token) are passed over.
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
