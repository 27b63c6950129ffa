#pragma once

#include "ui/TableViewCell.h"

class TextField;

// A row of the account screen: a right-aligned label and a text field beside it.
class accountCell : public TableViewCell
{
    Q_OBJECT

public:
    explicit accountCell(const QString &reuseIdentifier = QStringLiteral("accountCell"), QWidget *parent = nullptr);

    TextField *inputField() const { return m_inputField; }

protected:
    void layoutSubviews() override;

private:
    TextField *m_inputField;
};
