#include "accountCell.h"

#include "ui/TextField.h"

#include <QLabel>

accountCell::accountCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent)
    , m_inputField(new TextField(contentView()))
{
    setObjectName(QStringLiteral("accountCell"));
    m_inputField->setObjectName(QStringLiteral("inputField"));
    m_inputField->setFrame(false);
    m_inputField->show();
    QFont font = textLabel()->font();
    font.setPixelSize(14);
    textLabel()->setFont(font);
    textLabel()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The field sits in the row; a tap on the row is a tap into the field.
    setSelectionStyle(SelectionStyle::None);
}

void accountCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    textLabel()->setGeometry(0, 0, 90, 44);
    m_inputField->setGeometry(105, 0, std::max(0, width() - 110), 44);
}
