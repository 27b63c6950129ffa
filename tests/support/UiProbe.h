#pragma once

#include "ui/IndexPath.h"

#include <QList>
#include <QPointer>
#include <QString>

class ActionSheet;
class AlertView;
class Overlay;
class Popover;
class QAbstractButton;
class QWidget;
class TableView;
class TableViewCell;

// What a test of a screen needs to look at and touch the kit's controls the way a
// person would: the alert, action sheet or popover on top, their texts and
// buttons, table rows, and buttons by title. Searches the given window, or every
// top-level widget when none is given; hidden widgets are never found.
class UiProbe
{
public:
    explicit UiProbe(QWidget *window = nullptr);

    // The topmost showing one, or nullptr.
    AlertView *alert() const;
    ActionSheet *actionSheet() const;
    Popover *popover() const;

    // Button titles in index order; empty when none shows.
    QStringList alertButtonTitles() const;
    QStringList actionSheetButtonTitles() const;
    // Press the button of that title of the topmost alert or sheet, as a tap does.
    bool pressAlertButton(const QString &title) const;
    bool pressActionSheetButton(const QString &title) const;
    // Answer the topmost alert as a keyboard user would: press the button of
    // that title, or with no title press Return where the alert put the focus
    // (it must be inside the alert). True once the alert has gone.
    bool answerAlert(const QString &title) const;
    // A tap on the backdrop of the topmost popover, outside its box.
    bool tapOutsidePopover() const;

    // A visible button (push button, bar button, switch…) whose text or accessible
    // name is title. While an alert, action sheet or popover shows, only the
    // topmost of them is searched: a person cannot reach what lies under it.
    QAbstractButton *button(const QString &title) const;
    bool pressButton(const QString &title) const;

    // The visible table of that object name (any visible table when empty).
    TableView *tableView(const QString &objectName = {}) const;
    // Scrolls the row into view and returns its cell, or nullptr.
    TableViewCell *cell(TableView *table, const IndexPath &indexPath) const;
    QString cellText(TableView *table, const IndexPath &indexPath) const;
    QString cellDetailText(TableView *table, const IndexPath &indexPath) const;
    // Scrolls the row into view and taps it (mouse press and release on the cell).
    bool tapRow(TableView *table, const IndexPath &indexPath) const;

private:
    QList<QWidget *> roots() const;
    Overlay *topmostOverlay() const;
    template <typename T>
    T *topmost() const;

    QPointer<QWidget> m_window;
};
