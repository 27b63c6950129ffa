/*
 * Builds a phone-style keypad in a grid: 1 to 9 in three rows, then the decimal separator, 0 and
 * backspace, and a full-width space bar below. Each key reports to the delegate through send or
 * tapDelete, and does nothing while no delegate is set.
 */
#include "altKeyboardView.h"

#include <QGridLayout>
#include <QLocale>
#include <QPushButton>

altKeyboardView::altKeyboardView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("altKeyboardView"));
    const QLocale locale;
    auto *grid = new QGridLayout(this);
    // Digit d above 0 goes to row (d-1)/3 and column (d-1)%3, so 7 lands at row 2, column 0. The 0
    // key is placed with the bottom row below.
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton *key = makeKey(locale.toString(digit), QStringLiteral("key%1").arg(digit));
        connect(key, &QPushButton::clicked, this, [this, digit] { send(QString::number(digit)); });
        m_digits[digit] = key;
        if (digit > 0)
            grid->addWidget(key, (digit - 1) / 3, (digit - 1) % 3);
    }
    m_period = makeKey(locale.decimalPoint(), QStringLiteral("period"));
    m_period->setAccessibleName(QStringLiteral("Decimal separator"));
    m_space = makeKey(QStringLiteral("space"), QStringLiteral("space"));
    m_backspace = makeKey(QStringLiteral("⌫"), QStringLiteral("backspace"));
    m_backspace->setAccessibleName(QStringLiteral("Delete"));
    grid->addWidget(m_period, 3, 0);
    grid->addWidget(m_digits[0], 3, 1);
    grid->addWidget(m_backspace, 3, 2);
    grid->addWidget(m_space, 4, 0, 1, 3);
    connect(m_period, &QPushButton::clicked, this, [this] { send(m_period->text()); });
    connect(m_space, &QPushButton::clicked, this, [this] { send(QStringLiteral(" ")); });
    connect(m_backspace, &QPushButton::clicked, this, [this] {
        if (myKeyboardDelegate *parent = m_parent.get())
            parent->tapDelete();
    });
}

QPushButton *altKeyboardView::makeKey(const QString &title, const QString &objectName)
{
    auto *key = new QPushButton(title, this);
    key->setObjectName(objectName);
    // Keys never take focus, so the field being typed into keeps it.
    key->setFocusPolicy(Qt::NoFocus);
    return key;
}

void altKeyboardView::send(const QString &text)
{
    if (myKeyboardDelegate *parent = m_parent.get())
        parent->add(text);
}
