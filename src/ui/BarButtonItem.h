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
    bool m_enabled = true;
    QPointer<QWidget> m_widget;
};
