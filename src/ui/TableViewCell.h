#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class TableView;

// One row of a TableView. Screens use the built-in labels of a style, or add
// their own widgets to contentView() (or to the cell) and override
// layoutSubviews() to place them.
//
// The built-in labels are made on first use. Default: textLabel (and imageView)
// only; Value1: textLabel on the left, detailTextLabel right-aligned on the right;
// Subtitle: textLabel above a smaller detailTextLabel. The built-in labels cut
// text that does not fit with "…" and never widen the cell.
class TableViewCell : public QWidget
{
    Q_OBJECT

public:
    enum class Style { Default, Value1, Subtitle };
    enum class AccessoryType { None, DisclosureIndicator, Checkmark };
    enum class EditingStyle { None, Delete };
    enum class SelectionStyle { None, Default };

    explicit TableViewCell(Style style = Style::Default, const QString &reuseIdentifier = {},
                           QWidget *parent = nullptr);

    Style style() const { return m_style; }
    QString reuseIdentifier() const { return m_reuseIdentifier; }

    QLabel *textLabel();
    // nullptr for the Default style, which has no detail.
    QLabel *detailTextLabel();
    QLabel *imageView();
    QWidget *contentView() const { return m_contentView; }

    AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);
    // Replaces the accessory mark with a widget of the cell's own (owned).
    QWidget *accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget *view);

    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    bool isEditing() const { return m_editing; }
    // The table calls this for rows that can be edited when it enters or leaves
    // editing; subclasses that move their widgets call the base first.
    virtual void setEditing(bool editing, bool animated);
    // Called when the table hands the cell out again for another row.
    virtual void prepareForReuse() {}
    // The row's title and detail as assistive technology reads them (the name
    // and description of a list item); a cell whose own widgets show them
    // answers for them. An accessible name or description set on the cell wins.
    virtual QString title() const;
    virtual QString detail() const;

    TableView *tableView() const;

    // A row that shows no selection and holds a control of its own (a field, a
    // switch) is reached through that control; a Tab stop of the row before it
    // would do nothing. Other rows are Tab stops. The table settles this as it
    // lays the row out.
    void settleTabStop();

protected:
    // Places the delete button, the accessory, the content view and the built-in
    // labels; called on every resize and editing change.
    virtual void layoutSubviews();

    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class TableView;
    friend class TableViewCellAccessible;

    // A tap, a key or a screen reader's press: selects the row through the table.
    void tapped();
    // Whether the row's item can be deleted now, and deleting it.
    bool offersDelete() const;
    bool deleteRequested();

    // Table side of editing: the editing state and whether a Delete button shows.
    void applyEditing(bool editing, bool showsDelete, bool animated);
    void updateAccessoryMark();

    Style m_style;
    QString m_reuseIdentifier;
    QWidget *m_contentView;
    QLabel *m_textLabel = nullptr;
    QLabel *m_detailTextLabel = nullptr;
    QLabel *m_imageView = nullptr;
    QLabel *m_accessoryMark = nullptr;
    QPointer<QWidget> m_accessoryView;
    QPushButton *m_deleteButton = nullptr;
    AccessoryType m_accessoryType = AccessoryType::None;
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    bool m_selected = false;
    bool m_editing = false;
    bool m_pressed = false;
    QPointer<TableView> m_table;
};
