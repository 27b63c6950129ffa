#pragma once

#include <QString>

// A display name and a bare mail address, parsed from typed text such as
// "Ann Lee <ann@example.net>" or "ann@example.net".
class emailAddress
{
public:
    emailAddress() = default;
    // Parses text; without an address in it the object stays empty.
    explicit emailAddress(const QString &text);

    // Whether text is exactly one plausible address, alone or between "<" and ">".
    static bool containsValidEmailAddress(const QString &text);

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
