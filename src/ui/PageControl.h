#pragma once

#include <QWidget>

// A row of dots, one per page, the current one filled. A tap left or right of
// the current dot moves one page that way, as Left and Right do once Tab has
// reached it; valueChanged() comes only from the user, setCurrentPage() from
// code is silent.
class PageControl : public QWidget
{
    Q_OBJECT

public:
    explicit PageControl(QWidget *parent = nullptr);

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    // Kept within the pages.
    void setCurrentPage(int page);

    QSize sizeHint() const override;

Q_SIGNALS:
    void valueChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateAccessibleName();
    // The user moved step pages.
    void step(int step);

    int m_pages = 0;
    int m_current = 0;
};
