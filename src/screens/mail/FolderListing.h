#pragma once

#include "store/FolderRows.h"
#include "store/Mailbox.h"

#include <QList>

#include <map>
#include <optional>

// A folder's messages as its list shows them: the count, and the rows read a
// page at a time as they come into view, so opening a folder of any size reads
// one count and one page. Only the pages around the last one read are kept:
// scrolling through a folder of a hundred thousand messages holds a few
// thousand rows, not all of them, and a reload has only those to free.
// reload() starts over from the store, whose count is read when it is first
// asked for (counting a big folder takes milliseconds, and a screen that is
// given its folder reloads again as it appears); remove() takes a row out
// after the store moved or deleted its message.
class FolderListing
{
public:
    static constexpr int kPageSize = 32;
    static constexpr int kPagesKept = 64;

    explicit FolderListing(bool withRecipients = false) : m_withRecipients(withRecipients) {}

    void setWithRecipients(bool withRecipients);
    // Forgets the count and the rows read: both are read again from the store
    // when next asked for.
    void reload(const Mailbox &folder);
    void clear();

    // The number of messages, read first when needed; 0 when the store could
    // not be read.
    int count() const;
    // The row at position, reading its page first when needed; nullptr for a
    // position out of range or a page that could not be read. The row stays
    // valid until the next call, which may forget its page.
    const MessageRow *row(int position);
    // Takes the row at position out: later rows move up one.
    void remove(int position);
    // How many pages are held now, at most kPagesKept.
    int pagesHeld() const { return int(m_pages.size()); }

private:
    void forgetFarthestFrom(int page);

    Mailbox m_folder;
    bool m_withRecipients;
    // None until read since the last reload.
    mutable std::optional<int> m_count = 0;
    // By page number, so that the pages farthest from the one being read
    // lie at either end.
    std::map<int, QList<MessageRow>> m_pages;
};
