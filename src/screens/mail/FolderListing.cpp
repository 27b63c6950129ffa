/*
 * Keeps a folder's row count and a bounded window of fixed-size pages of rows, reading from
 * FolderRows on demand. count() fills the cached count lazily. row() maps a position to a page and
 * an offset, loads a missing page, then trims the map to kPagesKept. remove() and reload() drop
 * the pages that no longer match the store.
 */
#include "screens/mail/FolderListing.h"

void FolderListing::setWithRecipients(bool withRecipients)
{
    // A page read with the other setting holds different row contents, so all pages are dropped
    // when the setting changes.
    if (withRecipients != m_withRecipients)
        m_pages.clear();
    m_withRecipients = withRecipients;
}

void FolderListing::reload(const Mailbox &folder)
{
    m_folder = folder;
    m_pages.clear();
    m_count.reset();
}

int FolderListing::count() const
{
    if (!m_count)
        m_count = FolderRows::count(m_folder).value_or(0);
    return *m_count;
}

void FolderListing::clear()
{
    m_folder = Mailbox();
    m_pages.clear();
    m_count = 0;
}

const MessageRow *FolderListing::row(int position)
{
    if (position < 0 || position >= count())
        return nullptr;
    // With a page size of 32, position 70 gives page 2 and offset 6.
    const int page = position / kPageSize;
    auto found = m_pages.find(page);
    if (found == m_pages.end()) {
        // Scrolling on, the page before is read and its last row leads to
        // this one by its key.
        const auto before = m_pages.find(page - 1);
        const std::optional<QList<MessageRow>> rows =
            before != m_pages.end() && before->second.size() == kPageSize
                ? FolderRows::pageAfter(m_folder, before->second.last(), kPageSize, m_withRecipients)
                : FolderRows::page(m_folder, page * kPageSize, kPageSize, m_withRecipients);
        if (!rows)
            return nullptr;
        found = m_pages.emplace(page, *rows).first;
        forgetFarthestFrom(page);
    }
    const int offset = position % kPageSize;
    return offset < found->second.size() ? &found->second.at(offset) : nullptr;
}

void FolderListing::forgetFarthestFrom(int page)
{
    while (int(m_pages.size()) > kPagesKept) {
        // The page just read is never the one erased, since its distance to itself is 0. With
        // pages 0 to 64 held and page 64 just read, 64 − 0 > 0, so page 0 goes. On a tie the last
        // page goes.
        if (page - m_pages.begin()->first > std::prev(m_pages.end())->first - page)
            m_pages.erase(m_pages.begin());
        else
            m_pages.erase(std::prev(m_pages.end()));
    }
}

void FolderListing::remove(int position)
{
    if (position < 0 || position >= count())
        return;
    // count() above has already filled m_count, so dereferencing it here is valid.
    m_count = *m_count - 1;
    // The store already lost the message: pages from its own on are read again.
    const int first = position / kPageSize;
    // Pages before the removed row's page keep their rows and positions, so they stay.
    m_pages.erase(m_pages.lower_bound(first), m_pages.end());
}
