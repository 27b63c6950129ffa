#pragma once

#include "screens/mail/MessageViewServices.h"
#include "store/MessageSearch.h"
#include "store/Message_qPort.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "ui/ViewController.h"

#include <QList>

class BarButtonItem;
class QLineEdit;
class QPushButton;
class TableView;
class Toolbar;

// Searches every stored message as the user types: subject, recipients (To,
// Cc, Bcc), sender and body, each switched on or off by its toggle, without
// regard to case or accents. Results are listed oldest first; a chosen one
// opens in the message view. Every change of the text searches at once, off
// the main thread; a newer search drops the one still running.
class searchMessageVC : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT

public:
    // Indexes of the toggles (and of their settings).
    enum Field { Subject = 0, To = 1, From = 2, Body = 3 };

    explicit searchMessageVC(MessageViewServices services, QWidget *parent = nullptr);

    QLineEdit *theSearchBar() const { return m_searchBar; }
    TableView *theTableView() const { return m_tableView; }
    QList<Message_qPort> messages() const { return m_messages; }
    bool setting(Field field) const { return m_settings[field]; }
    BarButtonItem *button(Field field) const { return m_buttons[field]; }

    // Flips the field's setting and its check mark, then searches again.
    void toggleButton(Field field);
    // Starts the search; its results replace the shown ones when it ends
    // (resultsChanged()). An empty text does nothing.
    void doSearch(const QString &text);
    bool isSearching() const { return m_search.isRunning(); }
    void updateTable();

    void loadView() override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

Q_SIGNALS:
    void resultsChanged();

private:
    void showResults(const QList<Message_qPort> &messages);

    MessageViewServices m_services;
    bool m_settings[4] = {true, true, true, true};
    BarButtonItem *m_buttons[4] = {};
    QList<Message_qPort> m_messages;
    MessageSearch m_search;

    QLineEdit *m_searchBar = nullptr;
    QPushButton *m_cancelButton = nullptr;
    TableView *m_tableView = nullptr;
    Toolbar *m_toolBar = nullptr;
};
