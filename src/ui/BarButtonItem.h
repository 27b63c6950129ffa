#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// A button of a navigation bar or toolbar: a title, an enabled state and a
// triggered signal. The bar that shows it keeps the button widget in step with it.
class BarButtonItem : public QObject
{
    Q_OBJECT

public:
    explicit BarButtonItem(const QString &title, QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // What a screen reader says for the item: its title unless set (a title
    // that is a sign, "+", or says too little, "Hide").
    QString accessibleName() const { return m_accessibleName.isEmpty() ? m_title : m_accessibleName; }
    void setAccessibleName(const QString &name);
    // What a screen reader says after the name (what came of the run the
    // item follows, what it does); none unless set.
    QString accessibleDescription() const { return m_accessibleDescription; }
    void setAccessibleDescription(const QString &description);

    // A toggle: its button says checked or not checked to a screen reader.
    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool checkable);
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);

    // The screen's default (Save): Return in the screen's last single-line
    // field presses it (FieldReturn).
    bool isDefault() const { return m_default; }
    void setDefault(bool isDefault) { m_default = isDefault; }

    // Runs the item's action, as a tap on its button does.
    void trigger();

    // The button currently showing the item, for anchoring popovers and sheets.
    QWidget *widget() const { return m_widget; }
    void setWidget(QWidget *widget) { m_widget = widget; }

Q_SIGNALS:
    void triggered();
    void changed();

private:
    QString m_title;
    QString m_accessibleName;
    QString m_accessibleDescription;
    bool m_enabled = true;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_default = false;
    QPointer<QWidget> m_widget;
};
