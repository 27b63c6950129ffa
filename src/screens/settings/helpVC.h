#pragma once

#include "ui/ViewController.h"

#include <QStringList>

class BarButtonItem;
class Bundle;
class WebView;

// The help browser: the help pages the program carries, starting at
// "index.html", with Back over the pages visited (in the toolbar; the
// navigation bar's back button leaves help). The pages link to each
// other as "help://<page>.html"; nothing else is followed and nothing is
// fetched from the network.
//
// The stack holds the pages visited, the current one last, each once:
// following a link to a page already on it shows that page without adding it
// again. Back drops the current page and shows the one before, or the index
// when none is left. The index's own load is never on the stack.
class helpVC : public ViewController
{
    Q_OBJECT

public:
    explicit helpVC(const Bundle &bundle, QWidget *parent = nullptr);

    WebView *helpView() const { return m_helpView; }
    BarButtonItem *backButton() const { return m_backButton; }
    const QStringList &pages() const { return m_pages; }
    // The page on show ("index.html" for the index).
    QString currentPage() const { return m_currentPage; }
    // Whether the page on show could be read.
    bool currentPageExists() const { return m_currentPageExists; }

    void showIndex();
    void goBack();
    // A request for a page, as a link on a page makes it: always allowed.
    void shouldStartLoad(const QString &page);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    // The back keys go back through the pages before they leave help.
    bool stepBack() override;

private:
    void load(const QString &page);

    const Bundle &m_bundle;
    WebView *m_helpView = nullptr;
    BarButtonItem *m_backButton;
    QStringList m_pages;
    QString m_currentPage;
    bool m_currentPageExists = false;
};
