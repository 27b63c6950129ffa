/*
 * A single row widget of the table, which builds its labels, image and accessory on first use and
 * places them by hand from its own size. It paints its highlight and separator, and turns mouse,
 * key and context-menu input into calls on its table through m_table; while m_table is null, taps,
 * deletion and context menus do nothing. The accessory mark, the accessory view and the delete
 * button sit on the cell itself at its right edge, while the labels and image live in
 * m_contentView. layoutSubviews() takes the right-edge parts off from right to left and gives the
 * content view what remains, and each creation or change of a part calls it so the part is placed
 * at once.
 */
#include "ui/TableViewCell.h"

#include "ui/ElidingLabel.h"
#include "ui/FocusMark.h"
#include "ui/TableView.h"
#include "ui/TableViewCellAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace {
// Where the image or text starts and where the separator line begins; spacing is the gap between
// neighbouring parts.
constexpr int leftInset = 15;
constexpr int spacing = 8;
}

TableViewCell::TableViewCell(Style style, const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_reuseIdentifier(reuseIdentifier)
    , m_contentView(new QWidget(this))
{
    setObjectName(QStringLiteral("tableViewCell"));
    m_contentView->setObjectName(QStringLiteral("contentView"));
    // Keyboard users reach rows with Tab; a tap must not take focus from a field.
    setFocusPolicy(Qt::TabFocus);
    // Same height as the table's default row height, so a fresh cell is laid out sensibly before
    // the table sizes it.
    resize(320, 44);
    TableViewCellAccessible::installFactory();
}

TableView *TableViewCell::tableView() const
{
    return m_table;
}

QLabel *TableViewCell::textLabel()
{
    // Made on first request for every style, so a cell that never asks for a title carries no
    // label.
    if (!m_textLabel) {
        m_textLabel = new ElidingLabel(m_contentView);
        m_textLabel->setObjectName(QStringLiteral("textLabel"));
        m_textLabel->show();
        layoutSubviews();
    }
    return m_textLabel;
}

QLabel *TableViewCell::detailTextLabel()
{
    // The Default style has no detail label; callers must handle nullptr.
    if (m_style == Style::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = new ElidingLabel(m_contentView);
        m_detailTextLabel->setObjectName(QStringLiteral("detailTextLabel"));
        QPalette palette = m_detailTextLabel->palette();
        palette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        m_detailTextLabel->setPalette(palette);
        // Value1 puts the detail at the right of the title line; Subtitle shrinks its font to 85%,
        // e.g. 10 pt becomes 8.5 pt.
        if (m_style == Style::Value1) {
            m_detailTextLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        } else {
            QFont small = m_detailTextLabel->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            m_detailTextLabel->setFont(small);
        }
        m_detailTextLabel->show();
        layoutSubviews();
    }
    return m_detailTextLabel;
}

QLabel *TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = new QLabel(m_contentView);
        m_imageView->setObjectName(QStringLiteral("imageView"));
        m_imageView->show();
        layoutSubviews();
    }
    return m_imageView;
}

void TableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    updateAccessoryMark();
    layoutSubviews();
}

void TableViewCell::setAccessoryView(QWidget *view)
{
    // Setting the same view again keeps it; nullptr removes the custom view, which lets the
    // built-in mark show again.
    if (m_accessoryView && m_accessoryView != view)
        m_accessoryView->deleteLater();
    m_accessoryView = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    updateAccessoryMark();
    layoutSubviews();
}

void TableViewCell::updateAccessoryMark()
{
    // The mark is made once and then only hidden or shown; Checkmark shows a tick and every other
    // non-None type a chevron.
    const bool wanted = !m_accessoryView && m_accessoryType != AccessoryType::None;
    if (wanted && !m_accessoryMark) {
        m_accessoryMark = new QLabel(this);
        m_accessoryMark->setObjectName(QStringLiteral("accessoryMark"));
        m_accessoryMark->setAlignment(Qt::AlignCenter);
    }
    if (!m_accessoryMark)
        return;
    m_accessoryMark->setText(m_accessoryType == AccessoryType::Checkmark ? QStringLiteral("✓")
                                                                         : QStringLiteral("›"));
    m_accessoryMark->setVisible(wanted);
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    update();
}

void TableViewCell::setSelected(bool selected, bool /*animated*/)
{
    // The early return keeps a repeated call from raising a second accessibility event for no
    // change.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TableViewCell::setEditing(bool editing, bool /*animated*/)
{
    m_editing = editing;
    layoutSubviews();
}

void TableViewCell::applyEditing(bool editing, bool showsDelete, bool animated)
{
    // The button is made on first need and kept; its visibility follows editing && showsDelete.
    if (showsDelete && !m_deleteButton) {
        m_deleteButton = new QPushButton(tr("Delete"), this);
        m_deleteButton->setObjectName(QStringLiteral("tableCellDeleteButton"));
        m_deleteButton->setAccessibleName(tr("Delete"));
        // The row is the Tab stop and deletes under the Delete key and as its
        // accessible action; a second stop inside it would be one row read twice.
        m_deleteButton->setFocusPolicy(Qt::NoFocus);
        m_deleteButton->setStyleSheet(QStringLiteral("color: #d00;"));
        connect(m_deleteButton, &QPushButton::clicked, this, [this] {
            // The cell may have been retired from its table between showing the button and the
            // click.
            if (m_table)
                m_table->cellDeleteRequested(this);
        });
    }
    if (m_deleteButton)
        m_deleteButton->setVisible(editing && showsDelete);
    // When the editing state is unchanged, the layout still runs because the button may have just
    // appeared or hidden.
    if (editing != m_editing)
        setEditing(editing, animated);
    else
        layoutSubviews();
}

QString TableViewCell::title() const
{
    return m_textLabel ? m_textLabel->text() : QString();
}

QString TableViewCell::detail() const
{
    return m_detailTextLabel ? m_detailTextLabel->text() : QString();
}

void TableViewCell::tapped()
{
    if (m_table)
        m_table->cellTapped(this);
}

bool TableViewCell::offersDelete() const
{
    // A cell not in view (retired or pooled) has no index path, so it offers no deletion.
    const std::optional<IndexPath> path = m_table ? m_table->indexPathForCell(this) : std::nullopt;
    return path && m_table->canDeleteRow(*path);
}

bool TableViewCell::deleteRequested()
{
    const std::optional<IndexPath> path = m_table ? m_table->indexPathForCell(this) : std::nullopt;
    return path && m_table->deleteRow(*path);
}

void TableViewCell::settleTabStop()
{
    // A row its screen made reachable by click and arrow keys alone (one of a
    // group of choices, whose chosen row is the group's stop) stays so.
    if (focusPolicy() == Qt::ClickFocus)
        return;
    // When the row has no selection highlight and holds a visible Tab-focusable control, the row
    // steps out of the Tab chain so Tab lands on the control; otherwise the row itself is the
    // stop.
    bool holdsControl = false;
    if (m_selectionStyle == SelectionStyle::None) {
        const QList<QWidget *> children = findChildren<QWidget *>();
        holdsControl = std::any_of(children.begin(), children.end(), [this](QWidget *child) {
            return (child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(this);
        });
    }
    setFocusPolicy(holdsControl ? Qt::NoFocus : Qt::TabFocus);
}

void TableViewCell::layoutSubviews()
{
    // Right-edge parts are placed from the right inward. For example, width 320, a 60-wide delete
    // button and a 20-wide accessory give right = 320 − 68 = 252, then 252 − 28 = 204, so the
    // content view is 204 wide.
    const int h = height();
    int right = width();

    if (m_deleteButton && !m_deleteButton->isHidden()) {
        QSize size = m_deleteButton->sizeHint();
        size.setHeight(std::min(size.height(), h));
        right -= size.width() + spacing;
        m_deleteButton->setGeometry(right, (h - size.height()) / 2, size.width(), size.height());
    }
    QWidget *accessory = m_accessoryView ? m_accessoryView.data()
                                         : (m_accessoryMark && !m_accessoryMark->isHidden() ? m_accessoryMark : nullptr);
    if (accessory) {
        // A widget with no valid size hint keeps the size it was given.
        QSize size = accessory->sizeHint().isValid() ? accessory->sizeHint() : accessory->size();
        size.setHeight(std::min(size.height(), h));
        right -= size.width() + spacing;
        accessory->setGeometry(right, (h - size.height()) / 2, size.width(), size.height());
    }
    m_contentView->setGeometry(0, 0, std::max(0, right), h);

    int x = leftInset;
    // An image view without a pixmap is neither placed nor counted, and the text starts at
    // leftInset.
    if (m_imageView && !m_imageView->pixmap().isNull()) {
        // The image is capped to a square of the row height and centred vertically.
        QSize size = m_imageView->pixmap().deviceIndependentSize().toSize().boundedTo(QSize(h, h));
        m_imageView->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
        x += size.width() + spacing;
    }
    // Example: content width 204 with no image gives 204 − 15 − 8 = 181.
    const int textWidth = std::max(0, m_contentView->width() - x - spacing);
    switch (m_style) {
    case Style::Default:
        if (m_textLabel)
            m_textLabel->setGeometry(x, 0, textWidth, h);
        break;
    case Style::Value1: {
        int detailWidth = 0;
        if (m_detailTextLabel)
            detailWidth = std::min(m_detailTextLabel->sizeHint().width(), m_textLabel ? textWidth / 2 : textWidth);
        if (m_textLabel)
            m_textLabel->setGeometry(x, 0, std::max(0, textWidth - detailWidth - spacing), h);
        if (m_detailTextLabel)
            m_detailTextLabel->setGeometry(x + textWidth - detailWidth, 0, detailWidth, h);
        break;
    }
    case Style::Subtitle:
        // Each label takes a half of the row. With h = 44, the title is at y 2 with height 20 and
        // the detail is at y 22 with height 20.
        if (m_textLabel)
            m_textLabel->setGeometry(x, 2, textWidth, h / 2 - 2);
        if (m_detailTextLabel)
            m_detailTextLabel->setGeometry(x, h / 2, textWidth, h / 2 - 2);
        break;
    }
}

void TableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The highlight shows while pressed as well as when selected, but never for selection style
    // None.
    const bool highlighted = (m_selected || m_pressed) && m_selectionStyle != SelectionStyle::None;
    painter.fillRect(rect(), highlighted ? QColor(0xd9, 0xd9, 0xd9) : palette().color(QPalette::Base));
    painter.setPen(QColor(0xc8, 0xc7, 0xcc));
    // A one-pixel separator along the bottom, indented like the content.
    painter.drawLine(leftInset, height() - 1, width(), height() - 1);
    FocusMark::paintIfFocused(painter, *this);
}


void TableViewCell::mousePressEvent(QMouseEvent *event)
{
    // Only the left button presses the row; other buttons go to the base class.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void TableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with no press recorded on this cell is passed on rather than taken as a tap.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    event->accept();
    // Releasing outside the cell cancels the tap, as with a button.
    if (!rect().contains(event->position().toPoint()))
        return;
    // The focus ring follows a tap along its list, so it never marks a row
    // other than the one just chosen; a tap still leaves a field's focus be.
    const auto *focused = qobject_cast<TableViewCell *>(QApplication::focusWidget());
    if (focused && focused != this && focused->m_table == m_table && (focusPolicy() & Qt::TabFocus))
        setFocus(Qt::MouseFocusReason);
    tapped();
}

void TableViewCell::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Return, Enter and Space act as a tap, but only while the cell belongs to a table.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_table) {
        tapped();
        return;
    }
    // At the first or last row focusRowBeside() returns false, and the key falls through to the
    // base class.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier && m_table
        && m_table->focusRowBeside(this, key == Qt::Key_Down ? 1 : -1))
        return;
    // The keys that go further move the focus too, and are the row's even at
    // an end of the list: scrolled by the list instead, they would take the
    // focused row out of view, and the focus with it when the row is reused.
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End)
        && event->modifiers() == Qt::NoModifier && m_table) {
        // Held as qint64 so −far cannot overflow; a step this large runs past any row count and
        // focusRowBeside() stops at the first or last row.
        const qint64 far = std::numeric_limits<int>::max();
        const qint64 step = key == Qt::Key_Home       ? -far
                            : key == Qt::Key_End      ? far
                            : key == Qt::Key_PageDown ? m_table->rowsPerPage(this)
                                                      : -m_table->rowsPerPage(this);
        // The result is ignored on purpose, since these keys are consumed even when the focus
        // cannot move.
        m_table->focusRowBeside(this, step);
        return;
    }
    // Also reached from a control of the row that does not use the key.
    if (key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && deleteRequested())
        return;
    QWidget::keyPressEvent(event);
}

void TableViewCell::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is left entirely to the table, at the global position of the request.
    if (m_table)
        m_table->cellContextMenu(this, event->globalPos());
}
