/*
 * Lays out a sectioned list inside a QAbstractScrollArea and makes widgets only for the rows in
 * view. reloadData asks the data source and delegate for counts, heights and header or footer
 * views, and keeps the heights in a TableGeometry. layoutContent runs on each scroll, resize and
 * reload: it asks rowsIn for the visible band, retires cells that left it to per-identifier reuse
 * pools or deletes them, and obtains new cells through cellForRow. The data source, delegate and
 * row-height setters only mark m_needsReload; the next layout, show or scroll to a row performs
 * the reload. A generation counter, bumped on each reload, lets delete questions and menu actions
 * that are still pending see that the rows may have moved.
 */
#include "ui/TableView.h"

#include "ui/AlertView.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace {
// These are fixed heights for the built-in title headers in each style, plus the gap a grouped
// table leaves where a section has no header.
constexpr int titleHeaderHeight = 28;
constexpr int groupedTitleHeaderHeight = 38;
constexpr int groupedGapHeight = 18;
}

TableView::TableView(Style style, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_style(style)
{
    setObjectName(QStringLiteral("tableView"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    // A grouped table shows the window color around its sections; a plain one shows the base
    // color.
    viewport()->setBackgroundRole(style == Style::Grouped ? QPalette::Window : QPalette::Base);
    verticalScrollBar()->setSingleStep(20);
    // The rows are the Tab stops; the table is not one of its own, and a tap on
    // a row leaves the focus where it was. Keys the rows leave (Page Down…)
    // reach the table.
    setFocusPolicy(Qt::NoFocus);
    // Every focus change in the application is checked, so a row reached by Tab while off screen
    // is scrolled into view. The connection is kept so that the destructor can cut it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { showFocusedRow(now); });
}

TableView::~TableView()
{
    // The focus moves on while QWidget's own destructor runs, when the table
    // is a table no more.
    disconnect(m_focusWatch);
}

void TableView::setDataSource(TableViewDataSource *dataSource)
{
    m_dataSource.set(dataSource);
    // Nothing is fetched yet; the next layoutContent, showEvent or scrollToRow reloads.
    m_needsReload = true;
}

void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_delegate.set(delegate);
    m_needsReload = true;
}

void TableView::setRowHeight(int height)
{
    // Negative heights become 0. This is the height of every row whose delegate gives a negative
    // height, and of all rows when there is no delegate.
    m_rowHeight = std::max(0, height);
    m_needsReload = true;
}

int TableView::numberOfSections() const
{
    return m_geometry.sectionCount();
}

int TableView::numberOfRows(int section) const
{
    return m_geometry.rowCount(section);
}

int TableView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void TableView::reloadData()
{
    // A reload here would rebuild the tables layoutContent is walking. Instead the flag is set,
    // and layoutContent reloads once it has finished.
    if (m_layingOut) {
        // A data source reloading from inside cellForRow: once the layout is over.
        m_needsReload = true;
        return;
    }
    m_needsReload = false;
    // The generation changes on every reload, so delete questions and menu actions made before it
    // do nothing.
    ++m_generation;
    // The selection is dropped because the same index path may now name another item.
    m_selected.reset();

    // The focused cell stays as it is (hiding it would send the focus on) until
    // its row asks for a cell.
    const std::optional<IndexPath> focusRow = rowHoldingFocus();
    // Cells without a reuse identifier cannot go to a pool. They are hidden and set aside in case
    // the data source hands the same object back for a row; otherwise they are deleted after the
    // layout.
    QList<QPointer<TableViewCell>> parked;
    for (auto it = m_visibleCells.cbegin(); it != m_visibleCells.cend(); ++it) {
        TableViewCell *cell = it.value();
        if (!cell)
            continue;
        // The focused row's cell stays shown and is pinned, so dequeueReusableCell can give it
        // back when that same index path asks for a cell.
        if (it.key() == focusRow) {
            m_pinnedCell = cell;
            m_pinnedRow = it.key();
        } else if (cell->reuseIdentifier().isEmpty()) {
            cell->hide();
            parked.append(cell);
        } else {
            retireCell(cell);
        }
    }
    m_visibleCells.clear();

    // The old header and footer views are kept until the new ones are known, because the delegate
    // may return the same widgets. Only views that are not returned again are hidden and deleted.
    const std::vector<SectionViews> oldViews = std::move(m_sectionViews);
    m_sectionViews.clear();
    rebuildGeometry();

    QSet<QWidget *> kept;
    for (const SectionViews &views : m_sectionViews)
        kept << views.header.data() << views.footer.data();
    for (const SectionViews &views : oldViews) {
        for (QWidget *view : {views.header.data(), views.footer.data()}) {
            if (view && !kept.contains(view)) {
                view->hide();
                view->deleteLater();
            }
        }
    }

    // The scroll range must match the new total height before layoutContent reads the offset for
    // the visible band.
    updateScrollRange();
    layoutContent();

    // Cells without a reuse identifier that the data source did not hand back.
    QSet<TableViewCell *> shown;
    for (const QPointer<TableViewCell> &cell : std::as_const(m_visibleCells))
        shown.insert(cell.data());
    for (const QPointer<TableViewCell> &cell : parked) {
        if (cell && !shown.contains(cell.data()))
            cell->deleteLater();
    }
    // A pinned cell that is shown again was claimed by its own row, so nothing more is needed.
    if (shown.contains(m_pinnedCell.data()))
        m_pinnedCell.clear();
    if (TableViewCell *unclaimed = m_pinnedCell.data()) {
        // The focused row is gone or out of view: the focus stays in the list,
        // on the row that took its place, or the last one.
        m_pinnedCell.clear();
        const QWidget *focus = QApplication::focusWidget();
        // The focus is moved to a replacement only if the pinned cell, or a widget inside it, held
        // it.
        const bool hadFocus = focus && (unclaimed == focus || unclaimed->isAncestorOf(focus));
        retireCell(unclaimed);
        const int rows = numberOfRows(m_pinnedRow.section);
        if (hadFocus && rows > 0) {
            // Focus on row 7 of a section that now has 5 rows goes to row 4. cellForRow finds
            // visible cells only, so nothing takes the focus if that row is out of view.
            if (TableViewCell *near = cellForRow({m_pinnedRow.section, std::min(m_pinnedRow.row, rows - 1)}))
                near->setFocus(Qt::OtherFocusReason);
        }
    }
}

std::optional<IndexPath> TableView::rowHoldingFocus() const
{
    // The application's focus widget is tried first, then the table's own focusWidget(), the
    // descendant that last had the focus, which can still name one when the first is null.
    const QWidget *holders[] = {QApplication::focusWidget(), focusWidget()};
    for (const QWidget *holder : holders) {
        if (!holder)
            continue;
        for (auto it = m_visibleCells.cbegin(); it != m_visibleCells.cend(); ++it) {
            if (it.value() && (it.value() == holder || it.value()->isAncestorOf(holder)))
                return it.key();
        }
    }
    return std::nullopt;
}

void TableView::deleteRows(const QList<IndexPath> & /*indexPaths*/, bool /*animated*/)
{
    // Any deletion is shown by a full reload; the paths and the animation flag are not used.
    reloadData();
}

void TableView::rebuildGeometry()
{
    TableViewDataSource *dataSource = m_dataSource.get();
    TableViewDelegate *delegate = m_delegate.get();
    // A negative section or row count from the data source counts as zero.
    const int sectionCount = dataSource ? std::max(0, dataSource->numberOfSections(this)) : 0;

    std::vector<TableGeometry::Section> sections;
    sections.resize(size_t(sectionCount));
    m_sectionViews.assign(size_t(sectionCount), {});
    for (int s = 0; s < sectionCount; ++s) {
        TableGeometry::Section &section = sections[size_t(s)];
        SectionViews &views = m_sectionViews[size_t(s)];

        // A delegate's view comes first. The data source's title is used only when the delegate
        // gives no view, and an empty title means no header view at all.
        QWidget *header = delegate ? delegate->viewForHeaderInSection(this, s) : nullptr;
        if (!header) {
            // dataSource is non-null here: without one sectionCount is 0 and the loop does not
            // run.
            const QString title = dataSource->titleForHeaderInSection(this, s);
            if (!title.isEmpty())
                header = makeTitleView(title, true);
        }
        QWidget *footer = delegate ? delegate->viewForFooterInSection(this, s) : nullptr;
        if (!footer) {
            const QString title = dataSource->titleForFooterInSection(this, s);
            if (!title.isEmpty())
                footer = makeTitleView(title, false);
        }
        for (QWidget *view : {header, footer}) {
            // Views are reparented into the viewport, so they scroll with the rows and are
            // destroyed with the table.
            if (view && view->parentWidget() != viewport())
                view->setParent(viewport());
        }
        views.header = header;
        views.footer = footer;

        const int headerHeight = delegate ? delegate->heightForHeaderInSection(this, s) : automaticDimension;
        // No delegate, or a negative height from one, asks automaticHeight. A height of 0 keeps
        // the view but hides it in layoutContent.
        section.headerHeight = headerHeight >= 0 ? headerHeight : automaticHeight(header, true);
        const int footerHeight = delegate ? delegate->heightForFooterInSection(this, s) : automaticDimension;
        section.footerHeight = footerHeight >= 0 ? footerHeight : automaticHeight(footer, false);

        const int rowCount = std::max(0, dataSource->numberOfRowsInSection(this, s));
        // Every row starts at m_rowHeight, and a delegate height of 0 or more replaces it.
        section.rowHeights.resize(size_t(rowCount), m_rowHeight);
        if (delegate) {
            for (int r = 0; r < rowCount; ++r) {
                const int height = delegate->heightForRow(this, {s, r});
                if (height >= 0)
                    section.rowHeights[size_t(r)] = height;
            }
        }
    }
    m_geometry.setSections(std::move(sections));
}

QWidget *TableView::makeTitleView(const QString &title, bool header)
{
    auto *label = new QLabel(title);
    label->setObjectName(header ? QStringLiteral("tableSectionHeader") : QStringLiteral("tableSectionFooter"));
    label->setAccessibleName(title);
    // Headers stay on one line. Footers wrap, and automaticHeight measures them at the viewport
    // width.
    label->setWordWrap(!header);
    // Grouped headers get a larger top margin above their bottom-aligned text.
    label->setContentsMargins(15, header && m_style == Style::Grouped ? 10 : 2, 15, 2);
    label->setAlignment(Qt::AlignLeft | (header ? Qt::AlignBottom : Qt::AlignTop));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x6d, 0x6d, 0x72));
    label->setPalette(palette);
    if (header && m_style == Style::Plain) {
        label->setAutoFillBackground(true);
        palette.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf7));
        label->setPalette(palette);
    }
    return label;
}

int TableView::automaticHeight(QWidget *view, bool header) const
{
    if (!view) {
        // Without a view, a grouped section still leaves a gap above its rows and a plain one
        // leaves none. A missing footer takes no room in either style.
        if (m_style == Style::Grouped)
            return header ? groupedGapHeight : 0;
        return 0;
    }
    // The title views made by makeTitleView are recognised by their object names.
    if (view->objectName() == QLatin1String("tableSectionHeader"))
        return m_style == Style::Grouped ? groupedTitleHeaderHeight : titleHeaderHeight;
    if (view->objectName() == QLatin1String("tableSectionFooter"))
        return view->heightForWidth(std::max(1, viewport()->width())) + 8;
    // A view that was explicitly resized keeps that height. Otherwise the larger of its minimum
    // height and its size hint is used, never below 0.
    if (view->testAttribute(Qt::WA_Resized))
        return view->height();
    return std::max({0, view->minimumHeight(), view->sizeHint().height()});
}

void TableView::updateScrollRange()
{
    const int visible = viewport()->height();
    verticalScrollBar()->setPageStep(visible);
    // 2000 px of content in a 600 px viewport scrolls from 0 to 1400; content shorter than the
    // view gives a range of 0..0.
    verticalScrollBar()->setRange(0, std::max(0, m_geometry.totalHeight() - visible));
}

void TableView::layoutContent()
{
    // A call made while a layout is running returns at once, for example a scroll caused by
    // showing a cell.
    if (m_layingOut)
        return;
    // A pending reload takes the place of this pass, and reloadData ends by calling layoutContent
    // itself.
    if (m_needsReload) {
        reloadData();
        return;
    }
    m_layingOut = true;
    const int top = scrollOffset();
    const int width = viewport()->width();
    const int bottom = top + viewport()->height();

    const std::vector<IndexPath> rows = m_geometry.rowsIn(top, bottom);
    const QSet<IndexPath> wanted(rows.begin(), rows.end());
    // Cells that left the band, or whose widget is gone, are retired before new cells are asked
    // for, so the incoming rows can dequeue them.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        if (wanted.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        retireCell(it.value());
        it = m_visibleCells.erase(it);
    }
    for (const IndexPath &path : rows) {
        QPointer<TableViewCell> cell = m_visibleCells.value(path);
        if (!cell) {
            // obtainCell gives null only when there is no data source; the row is then left empty.
            cell = obtainCell(path);
            if (!cell)
                continue;
            m_visibleCells.insert(path, cell);
        }
        const TableGeometry::Span span = m_geometry.rowSpan(path);
        // Content coordinates minus the scroll offset give viewport coordinates: a row at 500 with
        // an offset of 420 is placed at y 80.
        cell->setGeometry(0, span.top - top, width, span.height);
        cell->show();
    }
    for (int s = 0; s < int(m_sectionViews.size()); ++s) {
        const SectionViews &views = m_sectionViews[size_t(s)];
        const TableGeometry::Span spans[] = {m_geometry.headerSpan(s), m_geometry.footerSpan(s)};
        QWidget *widgets[] = {views.header.data(), views.footer.data()};
        for (int i = 0; i < 2; ++i) {
            if (!widgets[i])
                continue;
            const TableGeometry::Span span = spans[i];
            widgets[i]->setGeometry(0, span.top - top, width, span.height);
            // Headers and footers of zero height, or outside the band, are hidden.
            widgets[i]->setVisible(span.height > 0 && span.top < bottom && span.top + span.height > top);
        }
    }
    orderAsShown(rows);
    m_layingOut = false;

    // A data source that asked for a reload during cellForRow gets one reload now. If another
    // reload is asked for during that reload's own layout, the flag stops it from recursing, and
    // it waits for the next layout.
    if (m_needsReload && !m_reloadingAfterLayout) {
        m_reloadingAfterLayout = true;
        reloadData();
        m_reloadingAfterLayout = false;
    }
}

void TableView::orderAsShown(const std::vector<IndexPath> &rows)
{
    QList<QWidget *> shown;
    QList<QWidget *> stops;
    int section = -1;
    // Appends the section's footer when the walk moves past that section; it is called once more
    // after the last row.
    auto closeSection = [&] {
        if (section >= 0 && m_sectionViews[size_t(section)].footer)
            shown.append(m_sectionViews[size_t(section)].footer);
    };
    for (const IndexPath &path : rows) {
        // Every section from 0 up to the current row's section adds its header, and each section
        // passed adds its footer, even a section with no row in view.
        while (section < path.section) {
            closeSection();
            ++section;
            if (QWidget *header = m_sectionViews[size_t(section)].header)
                shown.append(header);
        }
        TableViewCell *cell = m_visibleCells.value(path);
        if (!cell)
            continue;
        shown.append(cell);
        cell->settleTabStop();
        if (cell->focusPolicy() & Qt::TabFocus)
            stops.append(cell);
        // The cell's own controls keep their order; controls added after the
        // cell was placed sit elsewhere in the window's chain.
        for (QWidget *widget = cell->nextInFocusChain(); widget && widget != cell;
             widget = widget->nextInFocusChain()) {
            // Walks the focus chain from the cell round to itself and collects the descendants
            // that accept Tab, in chain order.
            if (cell->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
                stops.append(widget);
        }
    }
    closeSection();

    // Children order is what assistive technology walks; raising reorders it.
    QList<QWidget *> current;
    for (QObject *child : viewport()->children()) {
        if (shown.contains(static_cast<QWidget *>(child)))
            current.append(static_cast<QWidget *>(child));
    }
    // Raising each widget in turn moves it to the end of the viewport's children, so the children
    // end in the shown order. This is skipped when that order already holds.
    if (current != shown) {
        for (QWidget *widget : std::as_const(shown))
            widget->raise();
    }
    // The rows follow the table's own place in the chain. setTabOrder() skips a
    // widget that takes no focus, so the table takes it for the moment.
    bool inOrder = true;
    // Checks whether the chain already runs table, first stop, second stop and so on; setTabOrder
    // is called only when it does not.
    for (qsizetype i = 0; i < stops.size() && inOrder; ++i)
        inOrder = (i == 0 ? static_cast<QWidget *>(this) : stops[i - 1])->nextInFocusChain() == stops[i];
    if (inOrder)
        return;
    // With stops A, B and C, the chain is set as table to A, A to B, then B to C.
    setFocusPolicy(Qt::TabFocus);
    QWidget *previous = this;
    for (QWidget *stop : std::as_const(stops)) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    setFocusPolicy(Qt::NoFocus);
}

TableViewCell *TableView::obtainCell(const IndexPath &indexPath)
{
    TableViewDataSource *dataSource = m_dataSource.get();
    if (!dataSource)
        return nullptr;
    // m_obtainingRow lets dequeueReusableCell give back the pinned focused cell only while its own
    // row is asking.
    m_obtainingRow = indexPath;
    TableViewCell *cell = dataSource->cellForRow(this, indexPath);
    m_obtainingRow.reset();
    if (!cell) {
        qWarning("TableView: the data source gave no cell for section %d row %d",
                 indexPath.section, indexPath.row);
        // The placeholder cell keeps the row laid out.
        cell = new TableViewCell;
    }
    // A cell handed out again for another row, or taken back from the pool without
    // dequeueing, is in one place only.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end(); ++it) {
        if (it.value() == cell) {
            m_visibleCells.erase(it);
            break;
        }
    }
    // The cell is taken out of every pool, even when the data source took it without dequeueing.
    for (QList<QPointer<TableViewCell>> &pool : m_reusePool)
        pool.removeAll(cell);

    if (cell->parentWidget() != viewport())
        cell->setParent(viewport());
    cell->m_table = this;
    // Editing and selection are applied every time a cell is handed out, since a reused cell still
    // carries its previous row's state.
    applyEditing(cell, indexPath, false);
    cell->setSelected(m_selected == indexPath, false);
    return cell;
}

void TableView::retireCell(TableViewCell *cell)
{
    if (!cell)
        return;
    cell->hide();
    // A cell without an identifier cannot be reused and is deleted later; any other cell waits,
    // hidden, in its identifier's pool.
    if (cell->reuseIdentifier().isEmpty())
        cell->deleteLater();
    else
        m_reusePool[cell->reuseIdentifier()].append(cell);
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier)
{
    // The pinned cell goes back to its own row first, if the identifier matches, so the focus
    // stays in it.
    if (m_pinnedCell && m_obtainingRow == m_pinnedRow && m_pinnedCell->reuseIdentifier() == identifier) {
        TableViewCell *cell = m_pinnedCell;
        m_pinnedCell.clear();
        cell->prepareForReuse();
        return cell;
    }
    auto it = m_reusePool.find(identifier);
    if (it == m_reusePool.end())
        return nullptr;
    // Pools hold QPointers: cells deleted in the meantime are dropped until a live one is found.
    // Each pool is used last in, first out.
    while (!it->isEmpty()) {
        QPointer<TableViewCell> cell = it->takeLast();
        if (cell) {
            cell->prepareForReuse();
            return cell;
        }
    }
    return nullptr;
}

TableViewCell *TableView::cellForRow(const IndexPath &indexPath) const
{
    return m_visibleCells.value(indexPath);
}

QList<TableViewCell *> TableView::visibleCells() const
{
    QList<IndexPath> paths = m_visibleCells.keys();
    // Sorted by index path, so the cells come back in row order whatever the map's own order.
    std::sort(paths.begin(), paths.end());
    QList<TableViewCell *> cells;
    for (const IndexPath &path : paths) {
        if (TableViewCell *cell = m_visibleCells.value(path))
            cells.append(cell);
    }
    return cells;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell *cell) const
{
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end(); ++it) {
        if (it.value() == cell)
            return it.key();
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAt(const QPoint &point) const
{
    // The point is in the table's coordinates: subtracting the viewport's y and adding the scroll
    // offset gives the content y that rowAt takes.
    return m_geometry.rowAt(point.y() - viewport()->y() + scrollOffset());
}

QRect TableView::rectForRow(const IndexPath &indexPath) const
{
    if (!m_geometry.contains(indexPath))
        return {};
    const TableGeometry::Span span = m_geometry.rowSpan(indexPath);
    const QRect area = viewport()->geometry();
    // The result is in the table's coordinates and lies above or below the viewport when the row
    // is scrolled away.
    return QRect(area.x(), area.y() + span.top - scrollOffset(), area.width(), span.height);
}

QWidget *TableView::headerView(int section) const
{
    if (section < 0 || section >= int(m_sectionViews.size()))
        return nullptr;
    return m_sectionViews[size_t(section)].header;
}

QWidget *TableView::footerView(int section) const
{
    if (section < 0 || section >= int(m_sectionViews.size()))
        return nullptr;
    return m_sectionViews[size_t(section)].footer;
}

void TableView::scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool /*animated*/)
{
    // A pending reload runs first, so the row is checked against the current geometry.
    if (m_needsReload)
        reloadData();
    if (!m_geometry.contains(indexPath))
        return;
    const TableGeometry::Span span = m_geometry.rowSpan(indexPath);
    const int visible = viewport()->height();
    int offset = scrollOffset();
    switch (position) {
    case ScrollPosition::Top:
        offset = span.top;
        break;
    case ScrollPosition::Middle:
        // A 44 px row at 1000 in a 600 px view gives an offset of 1000 − 278 = 722.
        offset = span.top - (visible - span.height) / 2;
        break;
    case ScrollPosition::Bottom:
        // Puts the row's bottom at the view's bottom. The scroll bar clamps offsets outside its
        // range, so rows near either end stop at 0 or at the maximum.
        offset = span.top + span.height - visible;
        break;
    case ScrollPosition::None:
        scrollToShow(span);
        return;
    }
    // layoutContent is also called directly, since setValue reaches scrollContentsBy only when the
    // value changes.
    verticalScrollBar()->setValue(offset);
    layoutContent();
}

void TableView::scrollToShow(const TableGeometry::Span &span)
{
    const int visible = viewport()->height();
    int offset = scrollOffset();
    // The smallest move that shows the span: a span above the view is aligned to the top, one
    // below it to the bottom, and one already in view leaves the offset as it is.
    if (span.top < offset)
        offset = span.top;
    else if (span.top + span.height > offset + visible)
        offset = span.top + span.height - visible;
    verticalScrollBar()->setValue(offset);
    layoutContent();
}

void TableView::showFocusedRow(QWidget *focus)
{
    // Only focus inside the viewport concerns the table. Focus moves caused by showing cells
    // during a layout are ignored.
    if (m_layingOut || !focus || !viewport()->isAncestorOf(focus))
        return;
    QWidget *child = focus;
    // Climbs to the viewport's direct child, which for a row is its cell.
    while (child->parentWidget() != viewport())
        child = child->parentWidget();
    const auto *cell = qobject_cast<TableViewCell *>(child);
    const std::optional<IndexPath> path = cell ? indexPathForCell(cell) : std::nullopt;
    if (!path)
        return;
    TableGeometry::Span span = m_geometry.rowSpan(*path);
    // Of a row taller than the view, the part that has the focus.
    if (span.height > viewport()->height())
        span = {span.top + focus->mapTo(child, QPoint(0, 0)).y(), std::min(focus->height(), viewport()->height())};
    const int top = scrollOffset();
    if (span.top < top || span.top + span.height > top + viewport()->height())
        scrollToShow(span);
}

void TableView::selectRow(const IndexPath &indexPath, bool animated)
{
    // One row at most is selected, and the previous row's cell is unselected if it is visible.
    // Cells out of view take their state from m_selected when they are obtained.
    if (m_selected && *m_selected != indexPath) {
        if (TableViewCell *previous = cellForRow(*m_selected))
            previous->setSelected(false, animated);
    }
    m_selected = indexPath;
    if (TableViewCell *cell = cellForRow(indexPath))
        cell->setSelected(true, animated);
}

void TableView::deselectRow(const IndexPath &indexPath, bool animated)
{
    // Deselecting a row that is not the selected one still unselects its visible cell.
    if (m_selected == indexPath)
        m_selected.reset();
    if (TableViewCell *cell = cellForRow(indexPath))
        cell->setSelected(false, animated);
}

void TableView::setEditing(bool editing, bool animated)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    // Only visible cells are updated now; the others get the editing state in obtainCell.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end(); ++it) {
        if (it.value())
            applyEditing(it.value(), it.key(), animated);
    }
}

bool TableView::canEditRow(const IndexPath &indexPath) const
{
    TableViewDataSource *dataSource = m_dataSource.get();
    // The data source's interface takes a non-const table.
    return dataSource && dataSource->canEditRow(const_cast<TableView *>(this), indexPath);
}

TableViewCell::EditingStyle TableView::editingStyle(const IndexPath &indexPath) const
{
    TableViewDelegate *delegate = m_delegate.get();
    // Without a delegate, every editable row shows Delete.
    return delegate ? delegate->editingStyleForRow(const_cast<TableView *>(this), indexPath)
                    : TableViewCell::EditingStyle::Delete;
}

void TableView::applyEditing(TableViewCell *cell, const IndexPath &indexPath, bool animated)
{
    const bool editable = m_editing && canEditRow(indexPath);
    const bool showsDelete = editable && editingStyle(indexPath) == TableViewCell::EditingStyle::Delete;
    cell->applyEditing(editable, showsDelete, animated);
}

void TableView::cellTapped(TableViewCell *cell)
{
    const std::optional<IndexPath> path = indexPathForCell(cell);
    // Taps while editing select nothing, unless selection during editing is allowed.
    if (!path || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    selectRow(*path, false);
    if (TableViewDelegate *delegate = m_delegate.get())
        delegate->didSelectRow(this, *path);
}

void TableView::cellDeleteRequested(TableViewCell *cell)
{
    if (const std::optional<IndexPath> path = indexPathForCell(cell))
        requestDelete(*path);
}

void TableView::requestDelete(const IndexPath &indexPath)
{
    TableViewDataSource *dataSource = m_dataSource.get();
    if (!dataSource)
        return;
    const std::optional<TableViewDataSource::DeleteQuestion> question = dataSource->deleteQuestion(this, indexPath);
    // When the data source has no question, the delete is committed at once.
    if (!question) {
        dataSource->commitEditingStyle(this, TableViewCell::EditingStyle::Delete, indexPath);
        return;
    }
    // One question at a time: a second Delete while it shows asks nothing more.
    if (m_deleteQuestion)
        return;
    auto *alert = new AlertView(question->title, question->message, nullptr, tr("Cancel"), {tr("Delete")});
    alert->setObjectName(QStringLiteral("tableRowDeleteQuestion"));
    // A stray Return keeps the row.
    alert->setDefaultButtonIndex(alert->cancelButtonIndex());
    // The generation captured here is compared when the answer comes; any reload in between makes
    // Delete do nothing.
    const quint64 generation = m_generation;
    connect(alert, &AlertView::clickedButtonAtIndex, this, [this, alert, indexPath, generation](int index) {
        if (index == alert->cancelButtonIndex())
            return;
        // Rows reloaded meanwhile may put another item at that place: the one
        // asked about is no longer known, so nothing is deleted.
        TableViewDataSource *dataSource = m_dataSource.get();
        // canDeleteRow is checked again, in case the row stopped being deletable while the
        // question was showing.
        if (generation == m_generation && dataSource && canDeleteRow(indexPath))
            dataSource->commitEditingStyle(this, TableViewCell::EditingStyle::Delete, indexPath);
    });
    m_deleteQuestion = alert;
    alert->show(this);
}

bool TableView::canDeleteRow(const IndexPath &indexPath) const
{
    // A row can be deleted when it exists, there is a data source, the row may be edited and its
    // editing style is Delete.
    return m_geometry.contains(indexPath) && m_dataSource.get() && canEditRow(indexPath)
           && editingStyle(indexPath) == TableViewCell::EditingStyle::Delete;
}

bool TableView::deleteRow(const IndexPath &indexPath)
{
    if (!canDeleteRow(indexPath))
        return false;
    requestDelete(indexPath);
    return true;
}

void TableView::cellContextMenu(TableViewCell *cell, const QPoint &globalPos)
{
    // The desktop's counterpart of swiping a row to delete it.
    const std::optional<IndexPath> path = indexPathForCell(cell);
    // No menu is shown while editing, when rows carry their own Delete controls, or for rows that
    // cannot be deleted.
    if (!path || m_editing || !canDeleteRow(*path))
        return;
    auto *menu = new QMenu(this);
    // The menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(tr("Delete"));
    remove->setObjectName(QStringLiteral("tableRowDeleteAction"));
    const IndexPath row = *path;
    const quint64 generation = m_generation;
    // A reload between opening the menu and choosing Delete makes the choice do nothing.
    connect(remove, &QAction::triggered, this, [this, row, generation] {
        if (generation == m_generation)
            requestDelete(row);
    });
    menu->popup(globalPos);
}

bool TableView::focusRowBeside(const TableViewCell *cell, qint64 step)
{
    const std::optional<IndexPath> from = indexPathForCell(cell);
    if (!from)
        return false;
    IndexPath to = *from;
    // Whole sections are passed over by their row counts: Home and End in
    // a folder of a hundred thousand rows take no walk through them.
    while (step != 0) {
        // A move that stays within the current section ends here.
        const qint64 target = to.row + step;
        if (target >= 0 && target < numberOfRows(to.section)) {
            to.row = int(target);
            break;
        }
        const bool forward = step > 0;
        int section = to.section + (forward ? 1 : -1);
        // Empty sections are skipped in the direction of travel.
        while (section >= 0 && section < numberOfSections() && numberOfRows(section) == 0)
            section += forward ? 1 : -1;
        if (section < 0 || section >= numberOfSections()) {
            // With no section left, the move stops at the current section's last row going
            // forward, or its first going back.
            to.row = forward ? numberOfRows(to.section) - 1 : 0;
            break;
        }
        // On into the next section's first (or the last one's last) row, with
        // what is left of the step.
        step -= forward ? numberOfRows(to.section) - to.row : -(to.row + 1);
        // Forward 10 from row 95 of a 100-row section: 100 − 95 = 5 is used up reaching the next
        // section's row 0, and the 5 left land on its row 5.
        to = {section, forward ? 0 : numberOfRows(section) - 1};
    }
    // When no move is possible, at the first or last row, it reports false.
    if (to.section == from->section && to.row == from->row)
        return false;
    // Scrolling first makes the target row visible, so its cell exists when cellForRow looks for
    // it.
    scrollToRow(to, ScrollPosition::None, false);
    TableViewCell *target = cellForRow(to);
    if (!target)
        return false;
    // A row reached through its own control (a switch, a field) gives it the
    // focus; a row that Tab passes over as one of a group of choices (focus
    // by click only) takes it itself.
    QWidget *stop = target;
    if (!(target->focusPolicy() & Qt::TabFocus)) {
        stop = nullptr;
        for (QWidget *widget = target->nextInFocusChain(); widget && widget != target && !stop;
             widget = widget->nextInFocusChain()) {
            if (target->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible())
                stop = widget;
        }
        if (!stop && (target->focusPolicy() & Qt::ClickFocus))
            stop = target;
    }
    if (!stop)
        return false;
    stop->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

int TableView::rowsPerPage(const TableViewCell *cell) const
{
    // A 600 px view of 44 px rows gives 13 − 1 = 12 rows per page, and the result is never below
    // 1.
    return qMax(1, viewport()->height() / qMax(1, cell->height()) - 1);
}

void TableView::keyPressEvent(QKeyEvent *event)
{
    // Alt+Left and the like are the screen's (going back), not scrolling.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) {
        // Ignored key events go on to the parent widgets.
        event->ignore();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TableView::viewportEvent(QEvent *event)
{
    // A viewport resize changes the page size and the visible band, so both are worked out again
    // before the base class handles the event.
    if (event->type() == QEvent::Resize) {
        updateScrollRange();
        layoutContent();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TableView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // layoutContent reads the offset from the scroll bar and re-places the cells, so the deltas
    // are not needed and no pixels are scrolled.
    layoutContent();
}

void TableView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // A reload that setters put off runs here, when the table is shown.
    if (m_needsReload)
        layoutContent();
}
