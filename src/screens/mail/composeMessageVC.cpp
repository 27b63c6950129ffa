#include "screens/mail/composeMessageVC.h"

#include "mail/ComposeSaver.h"
#include "mail/PackedMessage.h"
#include "mail/PhotoAttachment.h"
#include "mail/StoredPerson.h"
#include "platform/AppLifecycle.h"
#include "platform/ImagePicker.h"
#include "platform/PersonPicker.h"
#include "screens/mail/documentPickerVC.h"
#include "store/Context.h"
#include "store/MailStore.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/TextView.h"
#include "ui/myPickerTextField.h"
#include "ui/myPickerViewCell.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kCancelQuestion = QStringLiteral("What do you want to do?");
const QString kContinueEditing = QStringLiteral("Continue Editing");
const QString kExitSaveDraft = QStringLiteral("Exit, Save Draft");
const QString kExit = QStringLiteral("Exit");
const QString kFile = QStringLiteral("File");
const QString kCameraRoll = QStringLiteral("Photo from Camera Roll");
const QString kCamera = QStringLiteral("Photo from Camera");

// The Subject field's button that opens the attachment choice: a small camera.
QIcon cameraIcon()
{
    QPixmap pixmap(30, 30);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 90, 100));
    painter.drawRoundedRect(QRectF(3, 9, 24, 16), 3, 3);
    painter.drawRect(QRectF(10, 6, 10, 4));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(15, 17), 5, 5);
    painter.setBrush(QColor(90, 90, 100));
    painter.drawEllipse(QPointF(15, 17), 3, 3);
    return QIcon(pixmap);
}

// Whether the typed text around a change is ready to be a recipient token:
// "<" and a later ">" with at least two characters between them, or a typed
// blank or comma after an address (the candidate is then the text without it).
std::optional<QString> recipientCandidate(const TextField::Change &change)
{
    const QString &copy = change.proposedText;
    const qsizetype open = copy.indexOf(u'<');
    if (open >= 0) {
        const qsizetype close = copy.indexOf(u'>', open + 1);
        if (close > open + 2)
            return copy;
    }
    if (change.replacement == u" " || change.replacement == u",") {
        QString candidate = copy;
        candidate.remove(change.start, change.replacement.size());
        return candidate;
    }
    return std::nullopt;
}

} // namespace

composeMessageVC::composeMessageVC(ComposeServices services, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_cancelItem(new BarButtonItem(QStringLiteral("Cancel"), this))
    , m_dismissItem(new BarButtonItem(QStringLiteral("Dismiss"), this))
    , m_sendItem(new BarButtonItem(QString(), this))
    , m_attachments(m_services.mailStore.managedObjectContext().applicationSupport())
{
    setObjectName(QStringLiteral("composeMessageVC"));
    Q_ASSERT(m_services.imagePicker && m_services.personPicker);
    setTitle(QStringLiteral("New Message"));
    m_fields.push_back(std::make_unique<myMessageRecipientField>(QStringLiteral("To:"), true, myMessageField::ToTag));
    m_fields.push_back(std::make_unique<myMessageSubjectField>(QStringLiteral("Subject:"), false, myMessageField::SubjectTag));
    connect(m_cancelItem, &BarButtonItem::triggered, this, &composeMessageVC::cancel);
    connect(m_dismissItem, &BarButtonItem::triggered, this, &composeMessageVC::endEditing);
    connect(m_sendItem, &BarButtonItem::triggered, this, &composeMessageVC::send);
    if (m_services.lifecycle)
        connect(m_services.lifecycle, &AppLifecycle::willTerminate, this, &composeMessageVC::keepAsDraft);
    setFolderIndex(-1);
    setLeftBarButtonItem(m_cancelItem);
    setRightBarButtonItem(m_sendItem);
}

composeMessageVC::~composeMessageVC()
{
    // The field views are children of the content; the models must not
    // outlive them holding dangling views, so they go first.
    m_fields.clear();
}

void composeMessageVC::loadView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("composeScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    // The page follows the field or the cursor being typed at; as a stop of
    // its own it would be a nameless one in the Tab cycle.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    QPalette colours = m_content->palette();
    colours.setColor(QPalette::Window, Qt::white);
    m_content->setPalette(colours);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll);
    // The header and body are laid out to the viewport's width, which is
    // settled only after this screen's own resize, and changes again when the
    // scroll bar comes or goes.
    m_scroll->viewport()->installEventFilter(this);

    m_notice = new QLabel(m_content);
    m_notice->setObjectName(QStringLiteral("readOnlyNotice"));
    m_notice->setWordWrap(true);
    m_notice->setMargin(8);
    m_notice->setStyleSheet(QStringLiteral("background: #fff6cc; color: #5a4a00;"));
    m_notice->hide();

    m_body = new TextView(m_content);
    m_body->setObjectName(QStringLiteral("textEditor"));
    m_body->setAccessibleName(QStringLiteral("Message"));
    m_body->setFrameShape(QFrame::NoFrame);
    // The body grows with its text inside the page's one scroll bar.
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body keeps the application's text font: what is written reads
    // as every other text of the application does.
    m_body->installEventFilter(this);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            m_modified = true;
        updateSendButton();
        layoutViews();
    });
    connect(m_body, &QPlainTextEdit::cursorPositionChanged, this, &composeMessageVC::showBodyCursor);
    createFieldViews();
}

void composeMessageVC::viewDidLoad()
{
    layoutViews();
}

void composeMessageVC::viewWillAppear(bool)
{
    // A screen filled in before it is pushed (a draft, a reply, a forward)
    // brings into the window a Tab order with the body first: Qt set it while
    // the screen was a window of its own, where the chain runs round and the
    // body already seemed to follow Attach. Set the order again once the
    // screen is in the window it shows in.
    orderTabStops();
}

void composeMessageVC::viewDidAppear(bool)
{
    if (!isMovingToParent() || m_readOnly)
        return;
    // A new message or a forward starts where the typing starts, its first
    // recipient; a reply, which has its recipients, above the quoted text.
    myPickerTextField *to = fieldView(myMessageField::ToTag);
    if (to && addressCount() == 0) {
        to->setFocus(Qt::OtherFocusReason);
    } else if (m_isReply) {
        m_body->moveCursor(QTextCursor::Start);
        m_body->setFocus(Qt::OtherFocusReason);
    }
}

bool composeMessageVC::escapePressed()
{
    endEditing();
    cancel();
    return true;
}

void composeMessageVC::setFolderIndex(int index)
{
    m_folderIndex = index;
    if (index == Mailbox::Outbox)
        m_sendItem->setTitle(QStringLiteral("Save"));
    else
        m_sendItem->setTitle(m_services.isTablet ? QStringLiteral("Send to Outbox") : QStringLiteral("To Outbox"));
    updateSendButton();
}

// --- header -----------------------------------------------------------------

myMessageField *composeMessageVC::fieldWithTag(int tag) const
{
    for (const auto &field : m_fields) {
        if (field->fieldTag() == tag)
            return field.get();
    }
    return nullptr;
}

myPickerTextField *composeMessageVC::fieldView(int tag) const
{
    const myMessageField *field = fieldWithTag(tag);
    return field ? field->view() : nullptr;
}

QList<int> composeMessageVC::fieldTags() const
{
    QList<int> tags;
    for (const auto &field : m_fields)
        tags.append(field->fieldTag());
    return tags;
}

myPickerTextField *composeMessageVC::ensureField(int tag)
{
    // The To and Subject fields come with the view: before it is loaded a
    // field that is missing may only not have been built yet.
    loadViewIfNeeded();
    if (myPickerTextField *view = fieldView(tag))
        return view;
    // By tag, never by position: cc after To, bcc after cc, both before the
    // Subject, attachments last, each at most once.
    auto position = m_fields.begin();
    while (position != m_fields.end() && (*position)->fieldTag() < tag)
        ++position;
    const QString title = tag == myMessageField::CcTag ? QStringLiteral("cc:")
                        : tag == myMessageField::BccTag ? QStringLiteral("bcc:")
                                                        : QString();
    m_fields.insert(position, std::make_unique<myMessageRecipientField>(title, false, tag));
    createFieldViews();
    layoutViews();
    return fieldView(tag);
}

bool composeMessageVC::showsRecipientPicker(const myMessageField &field)
{
    return field.fieldTag() != myMessageField::AttachmentTag;
}

QWidget *composeMessageVC::fieldParent()
{
    loadViewIfNeeded();
    return m_content;
}

void composeMessageVC::createFieldViews()
{
    for (const auto &field : m_fields) {
        if (field->view())
            continue;
        myPickerTextField *view = field->createViewForController(*this);
        if (!view)
            continue;
        connectField(view, field->fieldTag());
        if (field->fieldTag() == myMessageField::SubjectTag) {
            auto *camera = new QToolButton;
            camera->setObjectName(QStringLiteral("attachButton"));
            camera->setAccessibleName(QStringLiteral("Attach"));
            camera->setIcon(cameraIcon());
            camera->setIconSize(QSize(30, 30));
            camera->setAutoRaise(true);
            // A click puts the keyboard on the button itself, not on the
            // Subject field around it (where Qt would send it); the button
            // then gives it back to the field the user was typing in.
            camera->setFocusPolicy(Qt::StrongFocus);
            camera->installEventFilter(this);
            m_attachButton = camera;
            connect(camera, &QToolButton::clicked, this, &composeMessageVC::actions);
            view->setRightView(camera);
        }
        auto *line = new QFrame(m_content);
        line->setObjectName(QStringLiteral("separator"));
        line->setFrameShape(QFrame::NoFrame);
        line->setAutoFillBackground(true);
        QPalette colours = line->palette();
        colours.setColor(QPalette::Window, QColor(204, 204, 204));
        line->setPalette(colours);
        view->setProperty("separator", QVariant::fromValue<QObject *>(line));
        view->show();
        line->show();
    }
    if (m_readOnly)
        applyReadOnly();
    orderTabStops();
}

void composeMessageVC::orderTabStops()
{
    if (!m_body)
        return;
    // Fields made after the body stand above it: Tab goes through them (and
    // the buttons inside them) first, as they are shown.
    QList<QWidget *> stops;
    for (const auto &field : m_fields) {
        if (QWidget *view = field->view()) {
            stops.append(view);
            for (QWidget *inside : view->findChildren<QWidget *>()) {
                if (inside->focusPolicy() & Qt::TabFocus)
                    stops.append(inside);
            }
        }
    }
    stops.append(m_body);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void composeMessageVC::layoutViews()
{
    if (!m_scroll)
        return;
    const int width = m_scroll->viewport()->width();
    int y = 0;
    if (!m_notice->isHidden()) {
        m_notice->setFixedWidth(width);
        const int height = m_notice->heightForWidth(width);
        m_notice->setGeometry(0, y, width, height);
        y += height;
    }
    for (const auto &field : m_fields) {
        myPickerTextField *view = field->view();
        if (!view)
            continue;
        const QSize size = view->sizeThatFits(width);
        view->setGeometry(0, y, width, size.height());
        y += size.height();
        if (auto *line = qobject_cast<QWidget *>(view->property("separator").value<QObject *>())) {
            line->setGeometry(0, y, width, 1);
            y += 1;
        }
    }
    // The body fills the rest of the page and grows with its text, with a
    // spare line below the last so typing never scrolls inside it.
    const int bodyHeight = std::max(m_scroll->viewport()->height() - y,
                                    bodyTextHeight(width) + m_body->fontMetrics().lineSpacing());
    m_body->setGeometry(0, y, width, bodyHeight);
    m_content->resize(width, y + bodyHeight);
}

int composeMessageVC::bodyTextHeight(int width) const
{
    const QTextDocument *document = m_body->document();
    const qreal margin = document->documentMargin();
    const qreal lineWidth = std::max<qreal>(1, width - 2 * margin);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const qreal lineSpacing = m_body->fontMetrics().lineSpacing();
    qreal height = 2 * margin;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), m_body->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            ++lines;
        }
        layout.endLayout();
        height += std::max(lines, 1) * lineSpacing;
    }
    return int(std::ceil(height));
}

void composeMessageVC::showBodyCursor()
{
    if (!m_body->hasFocus())
        return;
    const QRect cursor = m_body->cursorRect();
    const QPoint centre = m_body->mapTo(m_content, cursor.center());
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, cursor.height());
}

void composeMessageVC::connectField(myPickerTextField *view, int tag)
{
    view->setLongPressInterval(m_services.timing.ms(1.0));
    connect(view, &TextField::editingDidBegin, this, [this, view] { beginEditing(view); });
    connect(view, &TextField::editingDidEnd, this, [this, view, tag] { fieldDidEndEditing(view, tag); });
    connect(view, &QLineEdit::returnPressed, this, [this, view] { focusNextField(view); });
    connect(view, &myPickerTextField::didAddCellAtIndex, this, &composeMessageVC::tokensChanged);
    connect(view, &myPickerTextField::didRemoveCellAtIndex, this, &composeMessageVC::tokensChanged);
    connect(view, &myPickerTextField::didResize, this, &composeMessageVC::layoutViews);
    if (tag <= myMessageField::BccTag)
        view->setShouldChangeCharacters([this, view](TextField::Change &change) { return shouldChangeRecipient(view, change); });
    // A recipient typed or pasted counts as a change as it is typed, not only
    // once its field is left: a quit meanwhile keeps it in a draft.
    if (tag <= myMessageField::SubjectTag)
        connect(view, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    if (tag == myMessageField::AttachmentTag) {
        connect(view, &myPickerTextField::cellDeleted, this,
                [this](const QVariant &object) { didDeleteAttachment(object.toString()); });
    }
}

// --- editing ----------------------------------------------------------------

bool composeMessageVC::shouldChangeRecipient(myPickerTextField *field, TextField::Change &change)
{
    const std::optional<QString> candidate = recipientCandidate(change);
    if (!candidate)
        return true;
    // A blank or comma typed into an empty field (as after a token that a
    // closing ">" made) separates nothing and is not kept.
    if (candidate->trimmed().isEmpty() && field->typedText().trimmed().isEmpty())
        return false;
    // Every entry must be an address: a list pasted or typed in one go
    // becomes as many tokens, and half an address stays to be finished.
    const emailAddress::List typed = emailAddress::parseList(*candidate);
    if (typed.addresses.isEmpty() || !typed.rest.isEmpty())
        return true;
    for (const emailAddress &recipient : typed.addresses)
        addRecipientToken(field, recipient);
    return false;
}

void composeMessageVC::beginEditing(QWidget *view)
{
    m_activeView = view;
    setLeftBarButtonItem(m_dismissItem);
}

void composeMessageVC::endEditing()
{
    // The field may have lost the focus to a sheet or a dialog without
    // ending its editing: Dismiss ends it there too.
    if (auto *field = qobject_cast<TextField *>(m_activeView.data()))
        field->resignFirstResponder();
    else if (m_activeView)
        m_activeView->clearFocus();
    m_activeView = nullptr;
    setLeftBarButtonItem(m_cancelItem);
}

void composeMessageVC::showCancelAfterEditing()
{
    if (m_activeView)
        return;
    // A click on Dismiss takes the keyboard as the button goes down, which
    // ends the editing; Dismiss stays until the button comes up, so that the
    // click is Dismiss's and not Cancel's.
    if (QWidget *dismiss = m_dismissItem->widget(); dismiss && QApplication::focusWidget() == dismiss)
        return;
    setLeftBarButtonItem(m_cancelItem);
}

void composeMessageVC::fieldDidEndEditing(myPickerTextField *field, int tag)
{
    if (m_activeView == field)
        m_activeView = nullptr;
    m_lastEditedView = field;
    // Passing through a field changes nothing; text left in it does.
    if (!m_readOnly && field->hasText())
        m_modified = true;
    if (tag <= myMessageField::BccTag)
        tokenizeTypedText(field);
    showCancelAfterEditing();
}

void composeMessageVC::focusNextField(QWidget *after)
{
    bool found = false;
    for (const auto &field : m_fields) {
        myPickerTextField *view = field->view();
        if (found && view && view->acceptsTyping()) {
            view->setFocus(Qt::TabFocusReason);
            return;
        }
        found = found || view == after;
    }
    m_body->setFocus(Qt::TabFocusReason);
}

bool composeMessageVC::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutViews();
    if (watched == m_attachButton && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_attachFocusedByClick = event->type() == QEvent::FocusIn
                                 && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
    if (watched == m_body) {
        // A body that cannot change (a packed message) has no keyboard for
        // Dismiss to put away: Cancel stays.
        if (event->type() == QEvent::FocusIn && !m_body->isReadOnly()) {
            beginEditing(m_body);
        } else if (event->type() == QEvent::FocusOut) {
            if (m_activeView == m_body)
                m_activeView = nullptr;
            m_lastEditedView = m_body;
            showCancelAfterEditing();
        }
    }
    return ViewController::eventFilter(watched, event);
}

void composeMessageVC::tokensChanged()
{
    // A token's Remove button joins Qt's focus chain at its end, after the body.
    orderTabStops();
    updateSendButton();
    if (!m_filling)
        m_modified = true;
}

int composeMessageVC::addressCount() const
{
    const myPickerTextField *to = fieldView(myMessageField::ToTag);
    return to ? int(to->cellViews().size()) : 0;
}

bool composeMessageVC::isSendable() const
{
    return addressCount() > 0 && !m_readOnly;
}

void composeMessageVC::updateSendButton()
{
    m_sendItem->setEnabled(isSendable());
}

void composeMessageVC::addRecipient(const emailAddress &recipient, int index)
{
    if (index < myMessageField::ToTag || index > myMessageField::BccTag || recipient.isEmpty())
        return;
    if (myPickerTextField *view = ensureField(index))
        addRecipientToken(view, recipient);
}

void composeMessageVC::addRecipientToken(myPickerTextField *field, const emailAddress &recipient)
{
    // The token shows the address the message goes to; a display name could
    // be anything, another address included.
    field->addCellWithText(recipient.address(), QVariant::fromValue(recipient));
}

void composeMessageVC::setSubject(const QString &subject)
{
    loadViewIfNeeded();
    if (myPickerTextField *view = fieldView(myMessageField::SubjectTag)) {
        view->setText(subject);
        // A long subject shows its beginning, where "Re:" or "Fwd:" says what this is.
        view->setCursorPosition(0);
    }
}

void composeMessageVC::setBody(const QString &body)
{
    loadViewIfNeeded();
    m_body->setPlainText(body);
}

void composeMessageVC::showRecipientPicker(int tag)
{
    if (tag == myMessageField::AttachmentTag || m_readOnly)
        return;
    QPointer<composeMessageVC> self(this);
    m_services.personPicker->pickPerson(window(), [self, tag](const std::optional<PersonPicker::Choice> &choice) {
        if (!self || !choice)
            return;
        // Read as a typed address is, so that the token shows it as it is sent.
        emailAddress recipient(choice->emailAddress);
        if (recipient.isEmpty()) {
            self->showError(QStringLiteral("Not a Mail Address"),
                            QStringLiteral("\"%1\" is not a mail address.").arg(choice->emailAddress));
            return;
        }
        // A contact's name is written beside the address as any display name
        // is: never one that holds another address, always on one line.
        recipient.setName(
            StoredPerson::nameFor(QStringLiteral("%1 %2").arg(choice->person.firstName, choice->person.lastName)));
        if (myPickerTextField *view = self->fieldView(tag))
            self->addRecipientToken(view, recipient);
        self->m_modified = true;
    });
}

// --- modes ------------------------------------------------------------------

void composeMessageVC::edit(const Message_qPort &message)
{
    m_theMessage = message;
    applyDraft(ComposeDraft::forEdit(message));
}

void composeMessageVC::reply(const Message_qPort &message, bool replyAll)
{
    applyDraft(ComposeDraft::forReply(message, replyAll));
}

void composeMessageVC::forward(const Message_qPort &message)
{
    applyDraft(ComposeDraft::forForward(message));
}

void composeMessageVC::applyDraft(const ComposeDraft &draft)
{
    loadViewIfNeeded();
    m_filling = true;
    for (const emailAddress &to : draft.to)
        addRecipient(to, myMessageField::ToTag);
    for (const emailAddress &copy : draft.cc)
        addRecipient(copy, myMessageField::CcTag);
    for (const emailAddress &copy : draft.bcc)
        addRecipient(copy, myMessageField::BccTag);
    for (const auto &[tag, typed] : {std::pair{int(myMessageField::ToTag), draft.typedTo},
                                     std::pair{int(myMessageField::CcTag), draft.typedCc},
                                     std::pair{int(myMessageField::BccTag), draft.typedBcc}}) {
        if (typed.isEmpty())
            continue;
        if (myPickerTextField *view = ensureField(tag))
            view->setTypedText(typed);
    }
    if (!draft.attachmentFolder.isEmpty()) {
        if (draft.attachmentFolderShared)
            m_attachments.startFromSharedFolder(draft.attachmentFolder, draft.attachmentNames);
        else
            m_attachments.startFromOwnFolder(draft.attachmentFolder, draft.attachmentNames);
        // Forwarded files are the original's: they can be left out of the
        // forward only by not forwarding.
        m_canRemoveAttachments = draft.mode != ComposeDraft::Mode::Forward;
        for (const QString &path : m_attachments.paths())
            addToAttachmentField(path, m_canRemoveAttachments && !draft.attachmentFolderShared);
    }
    setSubject(draft.subject);
    setTitle(draft.title);
    setBody(draft.body);
    m_readOnly = draft.readOnly;
    if (m_readOnly)
        applyReadOnly();
    m_filling = false;
    updateSendButton();
    m_isReply = draft.mode == ComposeDraft::Mode::Reply || draft.mode == ComposeDraft::Mode::ReplyAll;
    m_modified = m_isReply && !draft.to.isEmpty();
}

void composeMessageVC::applyReadOnly()
{
    m_notice->setText(QStringLiteral("This message is already packed for sending and can no longer be changed."));
    m_notice->show();
    for (const auto &field : m_fields) {
        if (myPickerTextField *view = field->view()) {
            view->setAcceptsTyping(false);
            if (view->rightView())
                view->rightView()->setEnabled(false);
        }
    }
    m_body->setReadOnly(true);
    updateSendButton();
    layoutViews();
}

// --- saving -----------------------------------------------------------------

QStringList composeMessageVC::tokenizeTypedText(myPickerTextField *field)
{
    const QString typed = field->typedText();
    const emailAddress::List list = emailAddress::parseList(typed);
    if (list.addresses.isEmpty())
        return list.rest;
    for (const emailAddress &recipient : list.addresses)
        addRecipientToken(field, recipient);
    // What is no address stays for the user to mend.
    field->setTypedText(list.rest.join(QStringLiteral(", ")));
    return list.rest;
}

myMessageField *composeMessageVC::tokenizeTypedAddresses()
{
    myMessageField *unmended = nullptr;
    for (const auto &field : m_fields) {
        myPickerTextField *view = field->view();
        if (!view || field->fieldTag() > myMessageField::BccTag)
            continue;
        if (!tokenizeTypedText(view).isEmpty() && !unmended)
            unmended = field.get();
    }
    return unmended;
}

void composeMessageVC::pointOutTypedText(myMessageField &field)
{
    myPickerTextField *view = field.view();
    const QString typed = view->typedText();
    // The field takes the keyboard, so the alert gives it back there.
    view->setFocus(Qt::OtherFocusReason);
    showError(QStringLiteral("Not a Mail Address"),
              QStringLiteral("\"%1\" in the %2 field is not a mail address. Correct it or remove it, then send again.")
                  .arg(emailAddress::parseList(typed).rest.join(QStringLiteral(", ")), field.title()));
}

QString composeMessageVC::typedText(int tag) const
{
    const myPickerTextField *view = fieldView(tag);
    return view ? view->typedText().trimmed() : QString();
}

QList<emailAddress> composeMessageVC::recipients(int tag) const
{
    QList<emailAddress> list;
    if (const myPickerTextField *view = fieldView(tag)) {
        for (const QVariant &object : view->cells())
            list.append(object.value<emailAddress>());
    }
    return list;
}

bool composeMessageVC::send()
{
    loadViewIfNeeded();
    // Nothing leaves with a recipient the user typed but the message would
    // not carry.
    if (m_readOnly)
        return false;
    if (myMessageField *unmended = tokenizeTypedAddresses()) {
        pointOutTypedText(*unmended);
        return false;
    }
    if (!pointOutUnsendableRecipient())
        return false;
    return saveTo(m_services.mailStore.fetchMailboxAtIndex(Mailbox::Outbox));
}

bool composeMessageVC::pointOutUnsendableRecipient()
{
    // A recipient taken from received mail or a kept message can hold an
    // address the relay cannot be given (letters beyond ASCII before the "@",
    // a blank in a quoted part): the packing would refuse the whole message
    // at the next session, so it is said now, while the user can act on it.
    for (const auto &field : m_fields) {
        if (field->fieldTag() > myMessageField::BccTag)
            continue;
        for (const emailAddress &recipient : recipients(field->fieldTag())) {
            if (PackedMessage::envelopeAddress(recipient.address()))
                continue;
            showError(QStringLiteral("Cannot Be Sent"),
                      QStringLiteral("The address \"%1\" in the %2 field cannot be sent. Remove it, then send again.")
                          .arg(recipient.address(), field->title()));
            return false;
        }
    }
    return true;
}

bool composeMessageVC::saveTo(const Mailbox &folder)
{
    loadViewIfNeeded();
    if (m_readOnly)
        return false;
    // Valid addresses still being typed are the user's too; in a draft, text
    // that is no address is kept as typed, and never becomes a recipient.
    tokenizeTypedAddresses();
    ComposedMessage composed;
    composed.to = recipients(myMessageField::ToTag);
    composed.cc = recipients(myMessageField::CcTag);
    composed.bcc = recipients(myMessageField::BccTag);
    composed.typedTo = typedText(myMessageField::ToTag);
    composed.typedCc = typedText(myMessageField::CcTag);
    composed.typedBcc = typedText(myMessageField::BccTag);
    if (const myPickerTextField *subject = fieldView(myMessageField::SubjectTag))
        composed.subject = subject->text();
    composed.body = m_body->toPlainText();
    if (!m_overrideSubject.isNull())
        composed.subject = m_overrideSubject;
    const ComposeSender sender{m_services.mailStore.accountName(), m_services.mailStore.accountEmail()};

    Message_qPort savedMessage;
    QString error;
    if (!ComposeSaver::save(m_services.mailStore.managedObjectContext(), composed, folder, m_theMessage,
                            m_attachments, sender, &savedMessage, &error)) {
        showError(QStringLiteral("Cannot Save"), QStringLiteral("The message could not be saved: %1").arg(error));
        return false;
    }
    m_theMessage = savedMessage;
    m_modified = false;
    if (myMessageControllerDelegate *delegate = m_delegate.get())
        delegate->updateTable();
    Q_EMIT saved(savedMessage);
    close();
    return true;
}

void composeMessageVC::keepAsDraft()
{
    // As "Exit, Save Draft" would: what the user typed outlives the quit.
    if (m_modified && !m_readOnly)
        saveTo(m_services.mailStore.fetchMailboxAtIndex(Mailbox::Drafts));
}

void composeMessageVC::close()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

void composeMessageVC::cancel()
{
    if (m_activeView && m_activeView->hasFocus()) {
        m_activeView->clearFocus();
        return;
    }
    if (!m_modified || m_readOnly) {
        close();
        return;
    }
    m_cancelSheet = new ActionSheet(kCancelQuestion, this, kContinueEditing, kExitSaveDraft, {kExit});
    // "Exit" throws the text away: Return must not.
    m_cancelSheet->setDefaultButtonIndex(m_cancelSheet->cancelButtonIndex());
    m_cancelSheet->showInView(window());
}

void composeMessageVC::clickedButtonAtIndex(ActionSheet *sheet, int index)
{
    if (index < 0 || index >= sheet->numberOfButtons())
        return;
    const QString choice = sheet->buttonTitle(index);
    if (sheet == m_cancelSheet) {
        if (choice == kExitSaveDraft) {
            saveTo(m_services.mailStore.fetchMailboxAtIndex(Mailbox::Drafts));
        } else if (choice == kExit) {
            m_attachments.discard();
            // Thrown away on purpose: a quit before the screen is gone keeps nothing.
            m_modified = false;
            close();
        }
    } else if (sheet == m_attachmentSheet) {
        if (choice == kFile)
            showDocumentPicker();
        else if (choice == kCameraRoll || choice == kCamera)
            pickPhoto();
    }
}

// --- attachments ------------------------------------------------------------

void composeMessageVC::actions()
{
    if (m_readOnly)
        return;
    QStringList choices{kFile, kCameraRoll};
    if (m_services.imagePicker->isCameraAvailable())
        choices.append(kCamera);
    // The sheet and the pickers take the keyboard; it comes back here after.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus == m_attachButton && m_attachFocusedByClick && m_lastEditedView)
        focus = m_lastEditedView;
    m_focusBeforeAttaching = isAncestorOf(focus) ? focus : m_activeView.data();
    m_attachmentSheet = new ActionSheet(QStringLiteral("Select Attachment Type"), this, QStringLiteral("Cancel"), {}, choices);
    m_attachmentSheet->showInView(window());
}

void composeMessageVC::showDocumentPicker()
{
    auto *picker = new documentPickerVC(m_services.documentsFolder);
    connect(picker, &documentPickerVC::didSelectDocument, this, [this](const QString &path) {
        didSelectDocument(path);
        if (m_documentPicker)
            m_documentPicker->dismissViewController(true);
        giveFocusBackAfterAttaching();
    });
    auto *navigation = new NavigationController(picker);
    m_documentPicker = navigation;
    presentViewController(navigation, true);
}

void composeMessageVC::pickPhoto()
{
    QPointer<composeMessageVC> self(this);
    m_services.imagePicker->pickPhoto(window(), [self](const ImagePicker::Result &result) {
        if (!self)
            return;
        // The dialog had the keyboard; an alert about it takes it from here.
        self->giveFocusBackAfterAttaching();
        if (!result.error.isEmpty())
            self->showError(QStringLiteral("Cannot Attach"), result.error);
        else if (result.picture)
            self->addPhoto(*result.picture);
    });
}

void composeMessageVC::giveFocusBackAfterAttaching()
{
    QWidget *before = m_focusBeforeAttaching;
    m_focusBeforeAttaching = nullptr;
    if (before && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
}

bool composeMessageVC::addPhoto(const QImage &shown)
{
    const std::optional<QByteArray> jpeg =
        PhotoAttachment::jpegForSending(shown, ImageSettings::fromDefaults(m_services.defaults));
    if (!jpeg) {
        showError(QStringLiteral("Cannot Attach"), QStringLiteral("The photo could not be made into a JPEG picture."));
        return false;
    }
    QString error;
    const QString path = m_attachments.addData(m_attachments.nextImageName(), *jpeg, &error);
    if (path.isEmpty()) {
        showError(QStringLiteral("Cannot Attach"), error);
        return false;
    }
    addToAttachmentField(path, true);
    return true;
}

bool composeMessageVC::didSelectDocument(const QString &path)
{
    QString error;
    const QString copy = m_attachments.addCopy(path, &error);
    if (copy.isEmpty()) {
        showError(QStringLiteral("Cannot Attach"), error);
        return false;
    }
    addToAttachmentField(copy, true);
    return true;
}

void composeMessageVC::addToAttachmentField(const QString &path, bool removable)
{
    myPickerTextField *view = ensureField(myMessageField::AttachmentTag);
    if (!view)
        return;
    view->addCellWithText(QFileInfo(path).fileName(), path, removable && !m_readOnly);
    if (!m_filling)
        m_modified = true;
}

void composeMessageVC::didDeleteAttachment(const QString &path)
{
    // The file stays until the message is saved: leaving without saving
    // keeps the stored message's attachments whole.
    m_attachments.remove(path);
    m_modified = true;
}

void composeMessageVC::showError(const QString &title, const QString &message)
{
    qWarning().noquote() << title << message;
    auto *alert = new AlertView(title, message, nullptr, QStringLiteral("Ok"));
    alert->show(window());
}
