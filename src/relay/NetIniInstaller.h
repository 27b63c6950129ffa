#pragma once

#include <QByteArray>
#include <QString>

// Puts a downloaded, bzip2-compressed network configuration in place of the
// installed "Net.Ini" in the Application Support folder, by way of
// "Net.Ini.bz2", "Net_temp.Ini" and "Net.backup". Every step that fails leaves
// the old file in place (or moves it back) and says which step failed.
//
// The old file stays as "Net.backup" until the new one has been parsed:
// finish() drops it when the parse accepted the new file and puts it back
// when the parse refused it, so a configuration the parser refuses never
// replaces one that worked.
class NetIniInstaller
{
public:
    enum class Next {
        Continue,          // nothing to parse; the session goes on
        Parse,             // the new Net.Ini is in place: parse it, then finish()
        ParseResourceCopy, // the old file is gone and the new one could not be moved in
    };

    struct Outcome
    {
        Next next = Next::Continue;
        QString statusLine;      // the failing step's line; empty when none failed
        bool backupKept = false; // with Next::Parse: "Net.backup" holds the old file
    };

    explicit NetIniInstaller(QString applicationSupportDirectory);

    // A file that unpacks to more than maxUnpackedBytes is refused.
    Outcome install(const QByteArray &compressed, qint64 maxUnpackedBytes) const;
    // After the parse of an installed file (Next::Parse).
    void finish(bool accepted, bool backupKept) const;

    QString netIniPath() const { return m_dir + QStringLiteral("/Net.Ini"); }
    QString compressedPath() const { return m_dir + QStringLiteral("/Net.Ini.bz2"); }
    QString tempPath() const { return m_dir + QStringLiteral("/Net_temp.Ini"); }
    QString backupPath() const { return m_dir + QStringLiteral("/Net.backup"); }

private:
    QString m_dir;
};
