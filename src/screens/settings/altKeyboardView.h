#pragma once

#include "ui/WeakDelegate.h"

#include <QString>
#include <QWidget>

class QPushButton;

// Hears the keys of an altKeyboardView.
class myKeyboardDelegate
{
public:
    virtual ~myKeyboardDelegate() = default;
    // A digit, a blank or the decimal separator.
    virtual void add(const QString &text) = 0;
    virtual void tapDelete() = 0;
};

// A numeric keypad: the digits in the current locale's writing, a space key,
// the locale's decimal separator and a backspace key, reporting to a parent
// it holds weakly. The digits it sends are always "0" to "9"; the separator
// key sends its own title.
class altKeyboardView : public QWidget
{
    Q_OBJECT

public:
    explicit altKeyboardView(QWidget *parent = nullptr);

    myKeyboardDelegate *parentDelegate() const { return m_parent.get(); }
    void setParentDelegate(myKeyboardDelegate *parent) { m_parent.set(parent); }

    // The key sending digit (0 to 9).
    QPushButton *digitKey(int digit) const { return m_digits[digit]; }
    QPushButton *space() const { return m_space; }
    QPushButton *period() const { return m_period; }
    QPushButton *backspace() const { return m_backspace; }

private:
    QPushButton *makeKey(const QString &title, const QString &objectName);
    void send(const QString &text);

    WeakDelegate<myKeyboardDelegate> m_parent;
    QPushButton *m_digits[10] = {};
    QPushButton *m_space;
    QPushButton *m_period;
    QPushButton *m_backspace;
};
