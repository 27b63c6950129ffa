#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class Message_qPort;

// The pages the message view shows and prints, made from a stored message.
// Every value taken from a message is escaped before it goes into markup: a
// received name or subject is text, never markup or a link.
namespace MessageViewPages {

// The header page: the template with "__from_name__", "__to_names__",
// "__cc_names__", "__Date__" and "__Subject__" (in any case) filled in.
// accountName stands in for a message without sender ("Unknown sender" when
// it is empty too). Each field is cut as shownField() cuts it, and of a list
// of recipients only as many are read as the cut line can show.
QString headerPage(const QString &templateHtml, const Message_qPort &message, const QString &accountName,
                   const QLocale &locale = QLocale());

// The summary page of a big-mail stub: the template with "__from_name__",
// "__Date__" (dateSent, else dateReceived), "__Subject__" and "__size__" (in
// any case) filled in, each value escaped.
QString bigMailSummaryPage(const QString &templateHtml, const Message_qPort &stub, const QString &accountName,
                           const QLocale &locale = QLocale());

// A header field as the header (and a folder's row) shows it: at most
// `limit` UTF-16 units, a longer one cut between two characters as a reader
// sees them and saying so.
QString shownField(const QString &value, qsizetype limit = 500);
// The message's subject as shownField() shows it, read from the store only as
// far as it is shown: a subject of megabytes opens as fast as a short one.
QString shownSubject(const Message_qPort &message, qsizetype limit = 500);

// The body of a message as the view shows it: the body page (see bodyPage())
// cleaned again, in pieces (see HtmlCleaner::Shown) that the view lays out one
// at a time. Any message the relay delivers shows whole; only a body beyond
// that is cut, and then the last piece says so.
// Attachment and attached-message links stay links; references to files stay
// only into the message's own attachment folder (folderName). Any thread.
struct ShownBody
{
    QString styleSheet;
    QStringList pieces;
    bool cut = false;
};
// The most of a page the view reads: markup beyond it is left out. Whatever
// a page holds, cleaning this much takes a moment, off the main thread.
inline constexpr qsizetype shownPageLimit = 4000000;
ShownBody shownBody(const QString &bodyPage, const QString &folderName, qsizetype pageLimit = shownPageLimit);
// How much of each of a message's two bodies shownBody() reads through
// bodyPage(): bodies cut to this many characters show as the whole ones do.
qsizetype shownBodyReadLength(qsizetype pageLimit = shownPageLimit);
// The first pieces of shownBody(), made from the start of the page alone: what
// the first screen shows while the rest is prepared.
ShownBody shownStart(const QString &bodyPage, const QString &folderName);
// The same from a message's two bodies, made from their starts alone, without
// the whole body page.
ShownBody shownStart(const QString &messageBodyHTML, const QString &messageBody, const QString &folderName);
// The line that ends a body that was cut.
QString leftOutLine();

// The body page: the message page of a received message with the view's style
// sheet and the "MessageText" division, or the plain text of a message written
// here in a fixed page (its markup stays markup: the writer is the user).
// None when the message has neither.
std::optional<QString> bodyPage(const Message_qPort &message);
// The same from the message's two bodies (any thread).
std::optional<QString> bodyPage(const QString &messageBodyHTML, const QString &messageBody);

// What is printed: the header page (its style replaced by the print style)
// followed by the body of the body page. A body page without a division, and a
// message without body page, print too.
QString printMarkup(const QString &headerPage, const std::optional<QString> &bodyPage, const QString &printStyle);

// The message page's attachment and attached-message elements are divisions
// that navigate by script; as links they work in a viewer without scripts.
// Only the two shapes the message page writes are changed.
QString withClickableLinks(const QString &page);

// A person as lists and headers show them: the name, else the address, else
// fallback; the import's placeholders count as neither.
QString displayName(const QString &name, const QString &address, const QString &fallback);

// A sender as lists and the header show it: displayName() with "Unknown
// sender" when neither name nor address says who it is.
QString senderShown(const QString &name, const QString &address);

} // namespace MessageViewPages
