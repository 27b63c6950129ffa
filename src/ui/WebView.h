#pragma once

#include <QHash>
#include <QString>
#include <QTextBrowser>

#include <deque>
#include <functional>
#include <memory>

// A page view over QTextBrowser that shows local HTML and never reaches the
// network.
//
// Links: a click never navigates. A link whose scheme has a handler
// (setSchemeHandler) goes to that handler as the raw href the page holds, so
// fields that QUrl would rewrite ("fake://../a b:c") arrive as written; every
// other link ("http:", "file:", relative ones) is refused and only reported by
// linkRefused().
//
// Resources (style sheets, images): a reference with a scheme or an absolute
// path is refused; a relative one goes, percent-decoded, to the resolver, which
// names the local file it stands for or refuses it with an empty path. Without
// a resolver nothing is loaded. Resources added with document()->addResource()
// are served as usual.
//
// setPage() shows a page and reports pageLoaded() once it is laid out, as a web
// view reports the end of a load.
//
// A screen reader reads the page as a document with its links as children it
// can open (WebViewAccessible); the keyboard reaches the links with Tab. The
// view keeps no history, so Alt+Left and the Back key go on to the screen.
class WebView : public QTextBrowser
{
    Q_OBJECT

public:
    using LinkHandler = std::function<void(const QString &href)>;
    // The local file for a relative reference; empty to refuse it.
    using ResourceResolver = std::function<QString(const QString &reference)>;

    explicit WebView(QWidget *parent = nullptr);

    // scheme without "://", compared without regard to case.
    void setSchemeHandler(const QString &scheme, LinkHandler handler);
    void setResourceResolver(ResourceResolver resolver) { m_resolver = std::move(resolver); }

    void setPage(const QString &html);
    void setPlainPage(const QString &text);

    // A page too long to lay out at once comes in pieces, each parsed ahead
    // on any thread (parsePiece()): clearPage(), then appendPiece() for each
    // in order, then endPieces(). Each piece is laid out on a turn of the
    // event loop of its own, so the first screen shows as soon as its piece
    // is there and the view stays responsive; pageLoaded() follows the last.
    // A piece begins a new block, so a page's elements must not run across
    // two pieces.
    using Piece = std::shared_ptr<QTextDocument>;
    static Piece parsePiece(const QString &html, const QString &styleSheet);
    void clearPage();
    void appendPiece(Piece piece);
    void endPieces();

    // What a click on the link at href does, as a tap does (also for tests).
    void activateLink(const QString &href);

    QVariant loadResource(int type, const QUrl &name) override;

Q_SIGNALS:
    void pageLoaded();
    void linkRefused(const QString &href);
    void resourceRefused(const QString &reference);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void anchorActivated(const QUrl &url);
    void layOutNextPiece();

    QHash<QString, LinkHandler> m_handlers;
    ResourceResolver m_resolver;
    QString m_pressedHref;
    std::deque<Piece> m_pieces;
    bool m_piecesEnded = false;
    bool m_layingOut = false;
};
