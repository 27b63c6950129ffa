/*
 * Builds the accessible side of a WebView. refresh() walks the document once per revision to
 * collect its links, registered as LinkAccessible interfaces in Qt's accessibility cache, and to
 * build the reading text with a table from document positions to reading offsets. The child, text
 * and offset queries call refresh() first, so the cache follows edits without signals, and the
 * previous revision's link interfaces are deleted before new ones are registered. Actions on a
 * link go to the view's text cursor or to activateLink().
 */
#include "ui/WebViewAccessible.h"

#include "ui/WebView.h"

#include <QHash>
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
    // Only a WebView gets an interface; any other object gets nullptr and is left to other
    // factories or Qt's default.
    if (auto *view = qobject_cast<WebView *>(object))
        return new WebViewAccessible(view);
    return nullptr;
}

// Characters the rich-text engine keeps in its text for its own structure, read
// as the line breaks they show as.
QString asRead(QString text)
{
    // Characters are replaced one for one, so the result keeps the input's length and an index
    // into it stays a document position, which refresh() relies on.
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == 0xFDD0 || u == 0xFDD1 || u == QChar::ParagraphSeparator || u == QChar::LineSeparator)
            c = QLatin1Char('\n');
        else if (u == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return text;
}

// The keyboard is on the link from start to end: the text cursor selects it
// (Tab leaves it so) in a view with the focus.
bool keyboardOn(const WebView *view, int start, int end)
{
    const QTextCursor cursor = view->textCursor();
    // The selection must match the link's bounds exactly: a selection that also covers text around
    // the link does not count.
    return view->hasFocus() && cursor.hasSelection() && cursor.selectionStart() == start
           && cursor.selectionEnd() == end;
}

QRect globalRect(const WebView *view, int start, int end)
{
    // cursorRect() works in viewport coordinates: the rectangles at start and end are united, then
    // mapped to global coordinates.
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
    // start and end are the document positions of the link's text, href its raw anchor and label
    // its spoken name, all built by refresh().
    LinkAccessible(WebView *view, int start, int end, QString href, QString label)
        : m_view(view)
        , m_start(start)
        , m_end(end)
        , m_href(std::move(href))
        , m_label(std::move(label))
    {
    }

    // Valid only while the view exists; once it is gone, window() and rect() come back empty too.
    bool isValid() const override { return !m_view.isNull(); }
    // No QObject stands behind a link: the cache knows it only by the Id refresh() registered.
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
        // Focused only while the keyboard selects exactly this link in a focused view.
        state.focused = m_view && keyboardOn(m_view, m_start, m_end);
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
        // Press takes the same path as a click, with the raw href; unknown action names do
        // nothing.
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
    // No link interface of this page stays in the cache after the page's interface goes.
    dropLinkInterfaces();
}

void WebViewAccessible::installFactory()
{
    // A function-local static is initialised once, so each WebView constructor may call this and
    // the factory is installed a single time.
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
    // Answers for the text interface itself; every other type goes to the base class.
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
    // const because refresh(), itself const, calls it; the mutable id list is emptied once its
    // cache entries are deleted.
    for (QAccessible::Id id : std::as_const(m_linkIds))
        QAccessible::deleteAccessibleInterface(id);
    m_linkIds.clear();
}

void WebViewAccessible::refresh() const
{
    QTextDocument *document = view()->document();
    // m_revision starts at -1 so the first call builds; later calls rebuild only after the
    // document's revision moved.
    if (document->revision() == m_revision)
        return;
    m_revision = document->revision();
    dropLinkInterfaces();

    QList<Link> links;
    QHash<int, QString> pictures; // position: what the picture says
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                const QString alt = format.property(QTextFormat::ImageAltText).toString().simplified();
                // Every position the image fragment covers maps to its alt text, or to a
                // translated "picture" when the alt text is empty.
                for (int at = fragment.position(); at < fragment.position() + fragment.length(); ++at)
                    pictures.insert(at, alt.isEmpty() ? WebView::tr("picture") : alt);
            }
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
        // Pictures drop out of a link's name, so a link holding only an image ends up named
        // "Link".
        QString label = asRead(link.label).remove(QChar::ObjectReplacementCharacter).simplified();
        if (label.isEmpty())
            label = WebView::tr("Link");
        // The cache owns each new interface; its Id takes the same index in m_linkIds that the
        // link has in m_links, which selectedLink() and child() rely on.
        m_linkIds.append(QAccessible::registerAccessibleInterface(
            new LinkAccessible(view(), link.start, link.end, link.href, label)));
    }
    m_links = links;

    QTextCursor all(document);
    // Selecting from start to end gives the whole text, whose block and frame marks asRead() turns
    // into line breaks.
    all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString raw = asRead(all.selectedText());
    m_reading.clear();
    m_offsets.clear();
    for (qsizetype at = 0; at < raw.size(); ++at) {
        // m_offsets[at] is where document position at begins in the reading. Example: "a", an
        // image with alt "cat", "b" reads "acatb" with offsets 0, 1, 4 and 5 for the end.
        m_offsets.append(int(m_reading.size()));
        const auto picture = pictures.constFind(int(at));
        // Only an object replacement character at a picture position is replaced; every other
        // character is copied as it is.
        if (raw[at] == QChar::ObjectReplacementCharacter && picture != pictures.cend())
            m_reading += picture.value();
        else
            m_reading += raw[at];
    }
    m_offsets.append(int(m_reading.size()));
}

int WebViewAccessible::readingOffset(int position) const
{
    refresh();
    // Out-of-range positions are clamped: a negative one gives offset 0, one past the end the end
    // offset. In the example, position 2 gives 4.
    return m_offsets.value(std::clamp(position, 0, int(m_offsets.size()) - 1));
}

int WebViewAccessible::documentPosition(int offset) const
{
    refresh();
    // The last position whose reading starts at or before the offset: inside
    // a picture's words, the picture.
    const auto after = std::upper_bound(m_offsets.cbegin(), m_offsets.cend(), offset);
    // With offsets 0, 1, 4, 5, offset 2 finds 4 at index 2 and gives position 1, the picture;
    // offset 5 gives 3, the end; a negative offset gives 0.
    return std::max(0, int(after - m_offsets.cbegin()) - 1);
}

QAccessibleInterface *WebViewAccessible::selectedLink() const
{
    refresh();
    // The first link whose bounds the keyboard's selection matches is returned; with none,
    // nullptr.
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        if (keyboardOn(view(), m_links[i].start, m_links[i].end))
            return QAccessible::accessibleInterface(m_linkIds.value(i));
    }
    return nullptr;
}

QAccessibleInterface *WebViewAccessible::focusChild() const
{
    if (QAccessibleInterface *link = selectedLink())
        return link;
    return QAccessibleWidget::focusChild();
}

void WebViewAccessible::announceFocusedLink(WebView *view)
{
    // The cached interface may come from another factory; then, or with no selected link, nothing
    // is announced.
    auto *page = dynamic_cast<WebViewAccessible *>(QAccessible::queryAccessibleInterface(view));
    QAccessibleInterface *link = page ? page->selectedLink() : nullptr;
    if (!link)
        return;
    QAccessibleEvent event(link, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

int WebViewAccessible::childCount() const
{
    refresh();
    return QAccessibleWidget::childCount() + int(m_linkIds.size());
}

QAccessibleInterface *WebViewAccessible::child(int index) const
{
    refresh();
    const int widgets = QAccessibleWidget::childCount();
    // The widget's own accessible children come first: with w of them, index w is the first link.
    if (index < widgets)
        return QAccessibleWidget::child(index);
    return QAccessible::accessibleInterface(m_linkIds.value(index - widgets));
}

int WebViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    refresh();
    const qsizetype link = m_linkIds.indexOf(QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child)));
    // The Id must be in m_linkIds and resolve back to this very pointer before the child counts as
    // a link; anything else is asked of the base class.
    if (link >= 0 && QAccessible::accessibleInterface(m_linkIds[link]) == child)
        return QAccessibleWidget::childCount() + int(link);
    return QAccessibleWidget::indexOfChild(child);
}

void WebViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = view()->textCursor();
    // Only index 0 exists; any other index, or no selection, leaves both offsets at 0.
    if (selectionIndex == 0 && cursor.hasSelection()) {
        *startOffset = readingOffset(cursor.selectionStart());
        *endOffset = readingOffset(cursor.selectionEnd());
    }
}

int WebViewAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void WebViewAccessible::addSelection(int startOffset, int endOffset)
{
    // Adding replaces the one selection the view can hold.
    setSelection(0, startOffset, endOffset);
}

void WebViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    // The selection goes but the cursor stays at its position.
    cursor.clearSelection();
    view()->setTextCursor(cursor);
}

void WebViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor(view()->document());
    // An offset inside a picture's words lands on the picture, so a selection starting in "cat"
    // starts at the image.
    cursor.setPosition(documentPosition(startOffset));
    cursor.setPosition(documentPosition(endOffset), QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

int WebViewAccessible::cursorPosition() const
{
    return readingOffset(view()->textCursor().position());
}

void WebViewAccessible::setCursorPosition(int position)
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(documentPosition(position));
    view()->setTextCursor(cursor);
}

QString WebViewAccessible::text(int startOffset, int endOffset) const
{
    refresh();
    const int count = characterCount();
    startOffset = std::clamp(startOffset, 0, count);
    // The end is never below the start, so reversed or out-of-range offsets give an empty or
    // shortened string.
    endOffset = std::clamp(endOffset, startOffset, count);
    return m_reading.mid(startOffset, endOffset - startOffset);
}

int WebViewAccessible::characterCount() const
{
    refresh();
    return int(m_reading.size());
}

QRect WebViewAccessible::characterRect(int offset) const
{
    const int position = documentPosition(offset);
    // The end is one position past the character, but never past the document's end, which
    // documentPosition(characterCount()) gives.
    return globalRect(view(), position, std::min(position + 1, documentPosition(characterCount())));
}

int WebViewAccessible::offsetAtPoint(const QPoint &point) const
{
    // Global point to viewport coordinates, to the cursor there, to a reading offset.
    return readingOffset(view()->cursorForPosition(view()->viewport()->mapFromGlobal(point)).position());
}

void WebViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    setSelection(0, startIndex, endIndex);
    // The cursor rests at the range's end, so that is what is scrolled into view.
    view()->ensureCursorVisible();
}

QString WebViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    // No attributes are reported, over an empty range at the offset.
    return {};
}
