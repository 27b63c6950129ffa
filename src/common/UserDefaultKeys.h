#pragma once

#include <QString>

// User-default keys that more than one layer reads or writes, named once so
// that a misspelt key cannot silently read as "not set". The review-mode key
// lives with the review mode (ReviewMode::defaultsKey).
namespace UserDefaultKeys {

// The active connection profile: {"name", "settings"}; read it through
// ConnectionProfile::active.
inline const QString connectionSettings = QStringLiteral("connectionSettings");
// The relay's address: {"ipaddress", ...}.
inline const QString serverSettings = QStringLiteral("serverSettings");
inline const QString showDiagnosticMessages = QStringLiteral("showDiagnosticMessages");
// Size limits in kB of a received and of a sent message.
inline const QString inboundSizeLimit = QStringLiteral("inboundSizeLimit");
inline const QString outboundSizeLimit = QStringLiteral("outboundSizeLimit");
// The SMS notice of new mail: on, the phone type and the number as typed.
inline const QString SMSSwitchSetting = QStringLiteral("SMSSwitchSetting");
inline const QString SMSPhoneType = QStringLiteral("SMSPhoneType");
inline const QString SMSPhoneNumber = QStringLiteral("SMSPhoneNumber");
// The request for the relay to fetch the user's other mailboxes, its flags and number.
inline const QString remoteFetchEnabled = QStringLiteral("remoteFetchEnabled");
inline const QString remoteFetchAsyncMode = QStringLiteral("remoteFetchAsyncMode");
inline const QString remoteFetchDebugMode = QStringLiteral("remoteFetchDebugMode");
inline const QString fetchNumber = QStringLiteral("fetchNumber");
// The mail domain in use, and the user's own one kept while review mode
// lends its domain.
inline const QString domain = QStringLiteral("domain");
inline const QString userDomain = QStringLiteral("USERDOMAIN");
// The next session starts the upload from the beginning.
inline const QString restartUpload = QStringLiteral("bRestartUpload");
// The next session asks the relay to reset its counters.
inline const QString resetServer = QStringLiteral("resetServer");
// How the access point dials: its reconnect mode, and whether the call needs a log-on.
inline const QString wifiReconnectMode = QStringLiteral("TalvoraWiFiReconnectMode");
inline const QString wifiRequireLogin = QStringLiteral("TalvoraWiFiRequireLogin");
// The extended AT device's factory log-on password, for profiles that name none.
inline const QString jvxDefaultPassword = QStringLiteral("jvxDefaultPassword");
// A call the device did not confirm as ended while the program quit: the
// dialer's last lines, told at the next start and then removed.
inline const QString unconfirmedHangUpAtQuit = QStringLiteral("unconfirmedHangUpAtQuit");
// The public name server that device detection reaches for profiles without
// a device, to tell whether the internet is there, and its port.
inline const QString deviceDetectionNameServer = QStringLiteral("deviceDetectionNameServer");
inline const QString deviceDetectionNameServerPort = QStringLiteral("deviceDetectionNameServerPort");
// The queued bundle whose upload began and got no answer yet: {"file", "size"}.
inline const QString unacknowledgedUpload = QStringLiteral("unacknowledgedUpload");
// Photos attached to mail: whether they are scaled, the length in pixels of
// a scaled photo's longer side, and the JPEG quality in percent.
inline const QString resampleImages = QStringLiteral("resample_images");
inline const QString imagePixels = QStringLiteral("image_pixels");
inline const QString imageQuality = QStringLiteral("image_quality");

} // namespace UserDefaultKeys
