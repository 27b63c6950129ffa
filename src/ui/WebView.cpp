#include "WebView.h"

#include "ui/WebViewAccessible.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>

WebView::WebView(QWidget *parent)
    : QTextBrowser(parent)
{
    // Links are ours to decide: QTextBrowser would otherwise follow relative
    // ones itself and hand others to the desktop.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &WebView::anchorActivated);
    // Tab moves between links by selecting them: a screen reader hears of it.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (hasFocus())
            WebViewAccessible::announceFocusedLink(this);
    });
    WebViewAccessible::installFactory();
}

void WebView::setSchemeHandler(const QString &scheme, LinkHandler handler)
{
    m_handlers.insert(scheme.toLower(), std::move(handler));
}

void WebView::setPage(const QString &html)
{
    m_pieces.clear();
    setHtml(html);
    QTimer::singleShot(0, this, &WebView::pageLoaded);
}

void WebView::setPlainPage(const QString &text)
{
    setPlainText(text);
    QTimer::singleShot(0, this, &WebView::pageLoaded);
}

WebView::Piece WebView::parsePiece(const QString &html, const QString &styleSheet)
{
    auto piece = std::make_shared<QTextDocument>();
    // Nothing loads while a piece is parsed: images load when the view lays
    // it out, through loadResource().
    piece->setResourceProvider([](const QUrl &) { return QVariant(QByteArray()); });
    piece->setDefaultStyleSheet(styleSheet);
    piece->setHtml(html);
    // Handed to the view's thread, which copies it into its page.
    piece->moveToThread(QCoreApplication::instance()->thread());
    return piece;
}

void WebView::clearPage()
{
    m_pieces.clear();
    m_piecesEnded = false;
    clear();
}

void WebView::appendPiece(Piece piece)
{
    m_pieces.push_back(std::move(piece));
    if (!m_layingOut) {
        m_layingOut = true;
        QTimer::singleShot(0, this, &WebView::layOutNextPiece);
    }
}

void WebView::endPieces()
{
    m_piecesEnded = true;
    if (!m_layingOut)
        Q_EMIT pageLoaded();
}

void WebView::layOutNextPiece()
{
    if (m_pieces.empty()) {
        m_layingOut = false;
        if (m_piecesEnded)
            Q_EMIT pageLoaded();
        return;
    }
    const Piece piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
    end.insertFragment(QTextDocumentFragment(piece.get()));
    QTimer::singleShot(0, this, &WebView::layOutNextPiece);
}

void WebView::activateLink(const QString &href)
{
    const qsizetype end = href.indexOf(QLatin1String("://"));
    if (end > 0) {
        const auto handler = m_handlers.constFind(href.left(end).toLower());
        if (handler != m_handlers.constEnd() && *handler) {
            // The handler may replace this page or close the screen: a copy
            // keeps it alive for the call.
            const LinkHandler run = *handler;
            run(href);
            return;
        }
    }
    Q_EMIT linkRefused(href);
}

// The raw href of the link that was clicked: QTextBrowser hands on a QUrl,
// which has already rewritten what a received page wrote.
void WebView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedHref = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    m_pressedHref.clear();
}

void WebView::anchorActivated(const QUrl &url)
{
    QString href = m_pressedHref;
    if (href.isEmpty()) // chosen with the keyboard: the cursor selects the link
        href = textCursor().charFormat().anchorHref();
    if (href.isEmpty())
        href = url.toString();
    activateLink(href);
}

void WebView::keyPressEvent(QKeyEvent *event)
{
    const bool historyKey = event->key() == Qt::Key_Back || event->key() == Qt::Key_Forward
                            || event->matches(QKeySequence::Back) || event->matches(QKeySequence::Forward)
                            || (event->modifiers() == Qt::AltModifier
                                && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right
                                    || event->key() == Qt::Key_Up));
    if (historyKey) {
        event->ignore();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

QVariant WebView::loadResource(int type, const QUrl &name)
{
    const QString reference = QUrl::fromPercentEncoding(name.toString(QUrl::FullyEncoded).toUtf8());
    QString path;
    if (m_resolver && name.scheme().isEmpty() && name.isRelative() && !QDir::isAbsolutePath(reference)
        && !reference.startsWith(u'/'))
        path = m_resolver(reference);
    if (path.isEmpty()) {
        Q_EMIT resourceRefused(name.toString());
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (type == QTextDocument::ImageResource)
        return QImage::fromData(bytes);
    if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource)
        return QString::fromUtf8(bytes);
    return bytes;
}
