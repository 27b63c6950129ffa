#pragma once

#include <QAccessibleWidget>
#include <QList>
#include <QString>

class WebView;

// What assistive technology sees of a WebView: a read-only document whose text
// is the page as it reads (the rich-text engine's frame and paragraph marks
// come out as line breaks, and a picture as its alt text, or "picture"; the
// text's offsets are those of the reading), and whose links are children of
// their own: each a Link named by its text that a press opens as a click
// does. A link the keyboard is on is the focus: focusChild() reports it and
// it is announced when the keyboard gets there. Installed for every WebView
// with the first one made.
class WebViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit WebViewAccessible(WebView *view);
    ~WebViewAccessible() override;

    static void installFactory();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;

    // Tells assistive technology that the keyboard is on a link of view now.
    static void announceFocusedLink(WebView *view);

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    using QAccessibleWidget::text;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    struct Link
    {
        int start = 0;
        int end = 0;
        QString href;
        QString label;
    };

    WebView *view() const;
    // The links of the page as it is now, and the page as read; made again
    // whenever the page changed.
    void refresh() const;
    void dropLinkInterfaces() const;
    // Between offsets of the reading and positions in the document.
    int readingOffset(int position) const;
    int documentPosition(int offset) const;
    // The link the text cursor selects, as the keyboard leaves it on one.
    QAccessibleInterface *selectedLink() const;

    mutable int m_revision = -1;
    mutable QList<QAccessible::Id> m_linkIds;
    mutable QList<Link> m_links;
    mutable QString m_reading;
    // The reading's offset of each document position, and of the end.
    mutable QList<int> m_offsets;
};
