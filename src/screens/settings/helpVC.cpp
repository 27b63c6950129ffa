/*
 * Shows the help pages carried in the bundle in a WebView, and keeps a stack of visited pages for
 * the toolbar's Back. Links in the help scheme come through the handler set in loadView and reach
 * shouldStartLoad, which adds the page to the stack once and loads it. goBack and stepBack pop the
 * stack and fall back to showIndex, which empties it and loads the index. load is the only place
 * that opens files, and it does so only for names that isPageName accepts. m_helpView exists only
 * after loadView, which is why viewDidLoad makes the first call.
 */
#include "helpVC.h"

#include "platform/Bundle.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/WebView.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString indexPage = QStringLiteral("index.html");
const QString linkScheme = QStringLiteral("help");

// Only our own pages' plain names: nothing can name a file elsewhere.
bool isPageName(const QString &page)
{
    // "faq.html" matches. "../faq.html", "a/b.html" and "a.b.html" do not, because '.' and '/' are
    // outside the character class before the suffix.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+\\.html$"));
    return name.match(page).hasMatch();
}

} // namespace

helpVC::helpVC(const Bundle &bundle, QWidget *parent)
    : ViewController(parent)
    , m_bundle(bundle)
    , m_backButton(new BarButtonItem(QStringLiteral("Back")))
{
    setObjectName(QStringLiteral("helpVC"));
    setTitle(QStringLiteral("Help"));
    auto *indexItem = new BarButtonItem(QStringLiteral("Index"));
    // The page history goes below the pages, so the navigation bar keeps its
    // own back button: the way out of help, from any page.
    setToolbarItems({m_backButton, indexItem});
    connect(m_backButton, &BarButtonItem::triggered, this, &helpVC::goBack);
    connect(indexItem, &BarButtonItem::triggered, this, &helpVC::showIndex);
}

void helpVC::loadView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_helpView = new WebView(this);
    m_helpView->setObjectName(QStringLiteral("helpView"));
    m_helpView->setAccessibleName(QStringLiteral("Help page"));
    m_helpView->setSchemeHandler(linkScheme, [this](const QString &href) {
        shouldStartLoad(href.mid(linkScheme.size() + 3));
    });
    layout->addWidget(m_helpView);
}

void helpVC::viewDidLoad()
{
    showIndex();
}

void helpVC::viewWillAppear(bool animated)
{
    // The toolbar is shown only while help is on screen and is hidden again in viewWillDisappear.
    if (NavigationController *navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
}

void helpVC::viewWillDisappear(bool animated)
{
    if (NavigationController *navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

void helpVC::showIndex()
{
    // An empty stack is what keeps the index off it and leaves Back disabled.
    m_pages.clear();
    load(indexPage);
    m_backButton->setEnabled(false);
}

void helpVC::shouldStartLoad(const QString &page)
{
    // A page already on the stack is shown but not added again, so each page appears on it only
    // once.
    if (!m_pages.contains(page))
        m_pages.append(page);
    m_backButton->setEnabled(!m_pages.isEmpty());
    load(page);
}

bool helpVC::stepBack()
{
    // False when there is nothing to step back through.
    if (m_pages.isEmpty())
        return false;
    goBack();
    return true;
}

void helpVC::goBack()
{
    // Drops the current page; once none is left, the index is shown and the stack stays empty.
    if (!m_pages.isEmpty())
        m_pages.removeLast();
    if (m_pages.isEmpty()) {
        showIndex();
        return;
    }
    load(m_pages.last());
}

void helpVC::load(const QString &page)
{
    m_currentPage = page;
    // A name that isPageName refuses gets an empty path, so no file is opened for it.
    QFile file(isPageName(page) ? m_bundle.pathForResource(page) : QString());
    // A page that was never found and a page that cannot be opened both count as missing.
    m_currentPageExists = !file.fileName().isEmpty() && file.open(QIODevice::ReadOnly);
    if (!m_currentPageExists) {
        // It stays on the stack; Back leads to the page before it.
        qWarning().noquote() << "help page missing:" << page;
        m_helpView->setPlainPage(QStringLiteral("This help page is missing."));
        return;
    }
    // The page bytes are read as UTF-8.
    m_helpView->setPage(QString::fromUtf8(file.readAll()));
}
