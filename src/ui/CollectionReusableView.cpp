/*
 * Base for reusable views; a cell owns a content view that is set to fill it on every resize.
 */
#include "ui/CollectionReusableView.h"

CollectionReusableView::CollectionReusableView(QWidget *parent)
    : QWidget(parent)
{
}

CollectionViewCell::CollectionViewCell(QWidget *parent)
    : CollectionReusableView(parent)
    , m_contentView(new QWidget(this))
{
    m_contentView->setObjectName(QStringLiteral("contentView"));
}

void CollectionViewCell::resizeEvent(QResizeEvent *event)
{
    CollectionReusableView::resizeEvent(event);
    m_contentView->setGeometry(rect());
}
