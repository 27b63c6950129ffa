#pragma once

#include <QString>

#include <optional>

// A Twitter post travels as a mail whose body carries the account's access
// token and its secret ("token: ...", "secret: ...", "post:", the text). The
// relay needs them once; the copy kept in "Sent Mail" does not, so once the
// relay has accepted the post they are replaced there by "(removed)".
namespace SentPostRedaction {

// The body with the token and secret lines' values replaced, when subject
// and body are a Twitter post's; none for any other mail (and for a post
// already redacted).
std::optional<QString> redactedBody(const QString &subject, const QString &body);

} // namespace SentPostRedaction
