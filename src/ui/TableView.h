#pragma once

#include "ui/IndexPath.h"
#include "ui/TableGeometry.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "ui/WeakDelegate.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>
#include <vector>

class AlertView;

// A scrolling list of rows in sections, fed by a data source and a delegate.
//
// Only the rows in view have cell widgets: the table asks the data source for a
// cell when a row scrolls into view and retires it when the row leaves. A retired
// cell with a reuse identifier waits in a pool for dequeueReusableCell(); one
// without is deleted later. So tables of thousands of rows cost a few dozen
// widgets; a screen must not keep raw pointers to cells (use QPointer).
// Heights are asked for every row at each reload, which is cheap.
// Section header and footer views are made for every section at each reload.
//
// Keyboard and assistive technology meet the rows in view in the order they are
// shown: the cells, headers and footers are kept in that order among the
// viewport's children and in the Tab chain, whatever order the cells were made
// or reused in. A row whose editing style is Delete offers its deletion as an
// accessible action of the row and under the Delete key, besides the context
// menu and edit mode; each way asks the data source's deleteQuestion() first.
//
// The row that holds the keyboard focus keeps it through a reload: the cell
// that has the focus (or that its screen will give it back to, once the
// screen shows again) is handed out again for its own row, never for another,
// so a key pressed after coming back acts on the row the user left.
//
// Coordinates: rectForRow() and indexPathForRowAt() use the table widget's own
// coordinates as it is scrolled now, so a rectangle from rectForRow(path) can
// anchor a popover in this table.
class TableView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class Style { Plain, Grouped };
    enum class ScrollPosition { None, Top, Middle, Bottom };
    static constexpr int automaticDimension = -1;

    explicit TableView(Style style = Style::Plain, QWidget *parent = nullptr);
    ~TableView() override;

    Style style() const { return m_style; }

    TableViewDataSource *dataSource() const { return m_dataSource.get(); }
    void setDataSource(TableViewDataSource *dataSource);
    TableViewDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(TableViewDelegate *delegate);

    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);

    // Asks the data source and the delegate again for everything and clears the
    // selection. The table also loads itself the first time it is laid out.
    void reloadData();
    // After the data source removed the items of these rows.
    void deleteRows(const QList<IndexPath> &indexPaths, bool animated);

    int numberOfSections() const;
    int numberOfRows(int section) const;

    // A retired cell of that identifier, prepared for reuse, or nullptr.
    TableViewCell *dequeueReusableCell(const QString &identifier);
    // The cell of a row in view, else nullptr.
    TableViewCell *cellForRow(const IndexPath &indexPath) const;
    QList<TableViewCell *> visibleCells() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell *cell) const;
    std::optional<IndexPath> indexPathForRowAt(const QPoint &point) const;
    // Empty for a row that does not exist.
    QRect rectForRow(const IndexPath &indexPath) const;
    QWidget *headerView(int section) const;
    QWidget *footerView(int section) const;
    void scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated);

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Selects without calling the delegate.
    void selectRow(const IndexPath &indexPath, bool animated);
    void deselectRow(const IndexPath &indexPath, bool animated);

    // Whether the row's item can be deleted now (see the class comment).
    bool canDeleteRow(const IndexPath &indexPath) const;
    // Asks the data source to delete the row's item, when it can be deleted,
    // after the user answered its question where it has one.
    bool deleteRow(const IndexPath &indexPath);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }

    // Moves the focus to the row step rows away (across sections, stopping at
    // the first or the last row), scrolling it into view, as Up, Down, Page
    // Up, Page Down, Home and End on a row do; false when the focus stays.
    // Rows that take the focus by click only are reached too: a list that is
    // one Tab stop (a group of choices) is walked by these keys.
    bool focusRowBeside(const TableViewCell *cell, qint64 step);
    // The rows Page Up and Page Down step from cell: as many of its height as
    // the list shows, less one, so that a row of the last page stays in view.
    int rowsPerPage(const TableViewCell *cell) const;

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class TableViewCell;

    struct SectionViews
    {
        QPointer<QWidget> header;
        QPointer<QWidget> footer;
    };

    void cellTapped(TableViewCell *cell);
    void cellDeleteRequested(TableViewCell *cell);
    void cellContextMenu(TableViewCell *cell, const QPoint &globalPos);
    // Every way of deleting a row ends here.
    void requestDelete(const IndexPath &indexPath);

    void rebuildGeometry();
    void layoutContent();
    // Scrolls as little as shows the span (content coordinates) whole.
    void scrollToShow(const TableGeometry::Span &span);
    // The row that takes the focus (Tab into it or into a control of it, the
    // focus given back to it) comes wholly into view, as Up and Down bring
    // theirs, so the eye finds the focus; a row taller than the view shows
    // its focused part.
    void showFocusedRow(QWidget *focus);
    void orderAsShown(const std::vector<IndexPath> &rows);
    void updateScrollRange();
    TableViewCell *obtainCell(const IndexPath &indexPath);
    void retireCell(TableViewCell *cell);
    // The visible cell that has the focus, or had it last of this table's
    // widgets (the focus a hidden screen gets back), with its row.
    std::optional<IndexPath> rowHoldingFocus() const;
    void applyEditing(TableViewCell *cell, const IndexPath &indexPath, bool animated);
    bool canEditRow(const IndexPath &indexPath) const;
    TableViewCell::EditingStyle editingStyle(const IndexPath &indexPath) const;
    QWidget *makeTitleView(const QString &title, bool header);
    int automaticHeight(QWidget *view, bool header) const;
    int scrollOffset() const;

    Style m_style;
    WeakDelegate<TableViewDataSource> m_dataSource;
    WeakDelegate<TableViewDelegate> m_delegate;
    int m_rowHeight = 44;
    TableGeometry m_geometry;
    QHash<IndexPath, QPointer<TableViewCell>> m_visibleCells;
    QHash<QString, QList<QPointer<TableViewCell>>> m_reusePool;
    std::vector<SectionViews> m_sectionViews;
    std::optional<IndexPath> m_selected;
    bool m_editing = false;
    bool m_allowsSelectionDuringEditing = false;
    // The focus-holding cell during a reload, kept out of the pool for its row.
    QPointer<TableViewCell> m_pinnedCell;
    IndexPath m_pinnedRow;
    std::optional<IndexPath> m_obtainingRow;
    bool m_needsReload = true;
    bool m_layingOut = false;
    bool m_reloadingAfterLayout = false;
    quint64 m_generation = 0;
    QPointer<AlertView> m_deleteQuestion;
    QMetaObject::Connection m_focusWatch;
};
