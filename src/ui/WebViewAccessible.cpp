#include "ui/WebViewAccessible.h"

#include "ui/WebView.h"

#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace {

QAccessibleInterface *makeWebViewAccessible(const QString & /*className*/, QObject *object)
{
    if (auto *view = qobject_cast<WebView *>(object))
        return new WebViewAccessible(view);
    return nullptr;
}

// Characters the rich-text engine keeps in its text for its own structure, read
// as the line breaks they show as.
QString asRead(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == 0xFDD0 || u == 0xFDD1 || u == QChar::ParagraphSeparator || u == QChar::LineSeparator)
            c = QLatin1Char('\n');
        else if (u == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return text;
}

QRect globalRect(const WebView *view, int start, int end)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(start);
    QRect rect = view->cursorRect(cursor);
    cursor.setPosition(end);
    rect = rect.united(view->cursorRect(cursor));
    return QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

// One link of the page. It lives in the accessibility cache; the page's
// interface drops it when the page changes or goes.
class LinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    LinkAccessible(WebView *view, int start, int end, QString href, QString label)
        : m_view(view)
        , m_start(start)
        , m_end(end)
        , m_href(std::move(href))
        , m_label(std::move(label))
    {
    }

    bool isValid() const override { return !m_view.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_label : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return m_view ? globalRect(m_view, m_start, m_end) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.linked = true;
        state.focusable = true;
        state.invisible = !m_view || !m_view->isVisible();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &actionName) override
    {
        if (!m_view)
            return;
        if (actionName == pressAction()) {
            m_view->activateLink(m_href);
        } else if (actionName == setFocusAction()) {
            // As Tab does: the link is selected and Return opens it.
            QTextCursor cursor(m_view->document());
            cursor.setPosition(m_start);
            cursor.setPosition(m_end, QTextCursor::KeepAnchor);
            m_view->setTextCursor(cursor);
            m_view->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    QPointer<WebView> m_view;
    int m_start;
    int m_end;
    QString m_href;
    QString m_label;
};

} // namespace

WebViewAccessible::WebViewAccessible(WebView *view)
    : QAccessibleWidget(view, QAccessible::Document)
{
}

WebViewAccessible::~WebViewAccessible()
{
    dropLinkInterfaces();
}

void WebViewAccessible::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(makeWebViewAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

WebView *WebViewAccessible::view() const
{
    return static_cast<WebView *>(widget());
}

void *WebViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::Role WebViewAccessible::role() const
{
    return QAccessible::Document;
}

QAccessible::State WebViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void WebViewAccessible::dropLinkInterfaces() const
{
    for (QAccessible::Id id : std::as_const(m_linkIds))
        QAccessible::deleteAccessibleInterface(id);
    m_linkIds.clear();
}

void WebViewAccessible::refreshLinks() const
{
    QTextDocument *document = view()->document();
    if (document->revision() == m_revision)
        return;
    m_revision = document->revision();
    dropLinkInterfaces();

    QList<Link> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // One link may be cut into fragments by changes of style.
            if (!links.isEmpty() && links.last().href == format.anchorHref() && links.last().end == start) {
                links.last().end = end;
                links.last().label += fragment.text();
            } else {
                links.append({start, end, format.anchorHref(), fragment.text()});
            }
        }
    }
    for (const Link &link : std::as_const(links)) {
        QString label = asRead(link.label).remove(QChar::ObjectReplacementCharacter).simplified();
        if (label.isEmpty())
            label = WebView::tr("Link");
        m_linkIds.append(QAccessible::registerAccessibleInterface(
            new LinkAccessible(view(), link.start, link.end, link.href, label)));
    }
}

int WebViewAccessible::childCount() const
{
    refreshLinks();
    return QAccessibleWidget::childCount() + int(m_linkIds.size());
}

QAccessibleInterface *WebViewAccessible::child(int index) const
{
    refreshLinks();
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets)
        return QAccessibleWidget::child(index);
    return QAccessible::accessibleInterface(m_linkIds.value(index - widgets));
}

int WebViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    refreshLinks();
    const qsizetype link = m_linkIds.indexOf(QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child)));
    if (link >= 0 && QAccessible::accessibleInterface(m_linkIds[link]) == child)
        return QAccessibleWidget::childCount() + int(link);
    return QAccessibleWidget::indexOfChild(child);
}

void WebViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = view()->textCursor();
    if (selectionIndex == 0 && cursor.hasSelection()) {
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
}

int WebViewAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void WebViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void WebViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    cursor.clearSelection();
    view()->setTextCursor(cursor);
}

void WebViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor(view()->document());
    cursor.setPosition(std::clamp(startOffset, 0, characterCount()));
    cursor.setPosition(std::clamp(endOffset, 0, characterCount()), QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

int WebViewAccessible::cursorPosition() const
{
    return view()->textCursor().position();
}

void WebViewAccessible::setCursorPosition(int position)
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    view()->setTextCursor(cursor);
}

QString WebViewAccessible::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    startOffset = std::clamp(startOffset, 0, count);
    endOffset = std::clamp(endOffset, startOffset, count);
    QTextCursor cursor(view()->document());
    cursor.setPosition(startOffset);
    cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
    return asRead(cursor.selectedText());
}

int WebViewAccessible::characterCount() const
{
    QTextCursor cursor(view()->document());
    cursor.movePosition(QTextCursor::End);
    return cursor.position();
}

QRect WebViewAccessible::characterRect(int offset) const
{
    return globalRect(view(), offset, std::min(offset + 1, characterCount()));
}

int WebViewAccessible::offsetAtPoint(const QPoint &point) const
{
    return view()->cursorForPosition(view()->viewport()->mapFromGlobal(point)).position();
}

void WebViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    setSelection(0, startIndex, endIndex);
    view()->ensureCursorVisible();
}

QString WebViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}
