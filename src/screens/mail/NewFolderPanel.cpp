/*
 * Covers its parent with a half-dark overlay that holds a fixed-size white box with a label, the
 * name field and two buttons, and turns their input into the saveRequested and cancelRequested
 * signals. The constructor fits the overlay to the parent and filters the parent's events, so each
 * parent resize refits it, and that resize re-centres the box in resizeEvent. The focus holder
 * gets the field once the panel is shown and lets it go in dismiss, which hides and deletes the
 * panel.
 */
#include "screens/mail/NewFolderPanel.h"

#include "ui/FocusHold.h"
#include "ui/TextField.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// The box's frame on a phone's 320-point-wide screen; wider screens centre it.
constexpr int kBoxTop = 220;
constexpr QSize kBoxSize(320, 147);

// Each object name comes from the title, so "Save" gives "saveFolderButton" and "Cancel" gives
// "cancelFolderButton". The frame is in the box's coordinates because the box is the parent.
QPushButton *makeButton(const QString &title, const QRect &frame, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(title.toLower() + QStringLiteral("FolderButton"));
    button->setAccessibleName(title);
    button->setGeometry(frame);
    return button;
}

} // namespace

NewFolderPanel::NewFolderPanel(QWidget *parent)
    : QWidget(parent)
    , m_box(new QWidget(this))
    , m_textField(new TextField(m_box))
    , m_focusHold(new FocusHold(this))
{
    setObjectName(QStringLiteral("newFolderPanel"));
    m_box->setObjectName(QStringLiteral("newFolderBox"));
    // Without auto-fill the palette's white is never painted, and the dim overlay would show
    // through the box.
    m_box->setAutoFillBackground(true);
    QPalette white = m_box->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_box->setPalette(white);
    m_box->resize(kBoxSize);

    auto *label = new QLabel(QStringLiteral("New Folder Name:"), m_box);
    label->move(20, 22);
    label->adjustSize();

    m_textField->setObjectName(QStringLiteral("newFolderName"));
    m_textField->setAccessibleName(QStringLiteral("New Folder Name:"));
    m_textField->setGeometry(20, 51, 280, 31);
    // Stops virtual keyboards from capitalising or predicting, so the name stays as typed.
    m_textField->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // Return in the name saves, as Return in a screen's last field presses its default.
    connect(m_textField, &QLineEdit::returnPressed, this, &NewFolderPanel::saveRequested);

    // The buttons are not kept: the box owns them, and only their clicked signals are used.
    connect(makeButton(QStringLiteral("Save"), QRect(20, 90, 72, 37), m_box), &QPushButton::clicked, this,
            &NewFolderPanel::saveRequested);
    connect(makeButton(QStringLiteral("Cancel"), QRect(227, 90, 74, 37), m_box), &QPushButton::clicked, this,
            &NewFolderPanel::cancelRequested);

    // The parent must not be null because it is dereferenced here. raise() puts the overlay above
    // its siblings so the dimming covers them.
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    raise();
    show();
    m_focusHold->hold(m_textField);
}

void NewFolderPanel::dismiss()
{
    // Focus is released while the panel is still shown. deleteLater lets a caller that is still
    // inside one of this panel's signals return before the panel is destroyed.
    m_focusHold->release();
    hide();
    deleteLater();
}

bool NewFolderPanel::focusNextPrevChild(bool next)
{
    // Tab goes to the focus holder first, and Qt's own chain runs only when the holder declines.
    return m_focusHold->focusNextPrev(next) || QWidget::focusNextPrevChild(next);
}

void NewFolderPanel::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape cancels. Any other key, or Escape with modifiers, goes to QWidget's
    // default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Q_EMIT cancelRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString NewFolderPanel::name() const
{
    return m_textField->text();
}

bool NewFolderPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The base result is returned, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void NewFolderPanel::paintEvent(QPaintEvent *)
{
    // An alpha of 128 out of 255 draws black at about half opacity over the screen below.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 128));
}

void NewFolderPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // On a 768-wide screen x = (768 − 320) / 2 = 224. A screen narrower than 320 clamps x to 0.
    // The top stays at kBoxTop.
    m_box->move(qMax(0, (width() - kBoxSize.width()) / 2), kBoxTop);
}
