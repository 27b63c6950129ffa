#pragma once

#include <QAccessibleWidget>
#include <QList>
#include <QString>

class WebView;

// What assistive technology sees of a WebView: a read-only document whose text
// is the page as it reads (the rich-text engine's frame and paragraph marks
// come out as line breaks, at the same offsets), and whose links are children
// of their own: each a Link named by its text that a press opens as a click
// does. Installed for every WebView with the first one made.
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
    // The links of the page as it is now; their interfaces are made again
    // whenever the page changed.
    void refreshLinks() const;
    void dropLinkInterfaces() const;

    mutable int m_revision = -1;
    mutable QList<QAccessible::Id> m_linkIds;
};
