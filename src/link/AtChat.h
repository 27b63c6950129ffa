#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The reply lines of an AT-command device, in the order they came, however
// TCP split or joined the bytes: a value line and its final "OK" count as two
// replies whether they arrived in one read or two, and a line cut across reads
// counts once it is whole.
//
// Bytes are read as Latin-1, so a reply that is not ASCII still gives text the
// normal rules judge (it never matches by accident).
class AtReplyLines
{
public:
    // A line that grows beyond this without a line end is cut here, so a
    // device that never ends its line cannot make the buffer grow unbounded.
    static constexpr qsizetype maxLineBytes = 4096;

    // Appends bytes and returns the lines they complete (ended by CR or LF),
    // trimmed of white space; empty lines are left out.
    QStringList feed(const QByteArray &bytes);
    // Forgets a partly received line.
    void clear() { m_partial.clear(); }

private:
    QByteArray m_partial;
};

namespace AtChat {

// A chat script split at every single blank: tokens at even positions are
// sent, those at odd positions awaited. Two blanks in a row make an empty
// token; an empty awaited token matches any reply line.
QStringList tokens(const QString &script);

// Replaces placeholder by value in script when placeholder occurs in exactly
// that case, and then every occurrence regardless of case. Returns whether it
// replaced anything.
bool replacePlaceholder(QString &script, const QString &placeholder, const QString &value);

// Whether text can travel as part of one command line: printable ASCII only,
// so nothing from a profile can end the line and start another command.
// Chat tokens also may not hold a blank, which would split the script.
bool isSafeArgument(const QString &text, bool blanksAllowed);

// Whether an awaited token is in a reply line (without regard to case).
bool matches(const QString &line, const QString &awaited);

} // namespace AtChat
