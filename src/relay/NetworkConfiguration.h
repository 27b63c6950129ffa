#pragma once

#include "relay/NetIniParser.h"

#include <QString>

#include <mutex>

class Bundle;
class UserDefaults;

// Turns the network configuration file "Net.Ini" into "Net.plist" in the
// Application Support folder and re-selects the active connection profile
// (user default "connectionSettings") after every parse. Owned by the
// application delegate; every operation may be called from any queue.
class NetworkConfiguration
{
public:
    enum class EmbeddedFileCheck {
        Unchanged, // the resource is the one parsed last time: nothing was done
        Parsed,    // the resource changed and was parsed and installed
        Failed,    // the resource could not be read, decoded or installed
    };

    NetworkConfiguration(QString applicationSupportDirectory, UserDefaults &defaults, const Bundle &bundle);

    NetworkConfiguration(const NetworkConfiguration &) = delete;
    NetworkConfiguration &operator=(const NetworkConfiguration &) = delete;

    // "<Application Support>/Net.Ini", the downloaded copy.
    QString netIniPath() const;
    // "<Application Support>/Net.plist", the parsed form.
    QString netPlistPath() const;

    // At start-up: parses the resource "Net.Ini" only when its SHA-1 digest
    // differs from the user default "netIniChecksum", and stores the new digest
    // once the parse was installed, so a failed install is retried next time.
    EmbeddedFileCheck checkSumTheEmbeddedNetIniFile();

    // After a download installed a new "Net.Ini" in Application Support. The
    // file must be UTF-8 and hold at least one host, one port and one
    // connection profile; otherwise "invalid ini file at <path>?" is logged
    // and "Net.plist" and "connectionSettings" stay as they were.
    // Returns whether the new configuration was installed.
    bool processIncomingIniFile();

    // Parses the whole text, writes "Net.plist" atomically and re-selects the
    // active profile. Returns false, with a log line, when "Net.plist" could
    // not be written; the profile is then left alone too.
    bool processINIFile(const QString &text);

    // At start-up: a relay server or port not chosen yet ("serverSettings"
    // without them, as on a fresh install) becomes the first of "Net.plist",
    // in the order the Server screen lists them, so the first session has a
    // relay to reach. A choice made stays. Whether anything was chosen.
    bool chooseDefaultRelay();

private:
    bool install(const NetIniParseResult &parsed);

    const QString m_applicationSupport;
    UserDefaults &m_defaults;
    const Bundle &m_bundle;
    // One parse at a time: the start-up, the connection screen and a download
    // may overlap, and re-selection reads and writes "connectionSettings".
    std::mutex m_mutex;
};
