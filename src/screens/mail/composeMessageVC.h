#pragma once

#include "mail/AttachmentDraft.h"
#include "mail/ComposeDraft.h"
#include "mail/emailAddress.h"
#include "screens/mail/ComposeServices.h"
#include "screens/mail/myMessageField.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"
#include "ui/ActionSheetDelegate.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/WeakDelegate.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class BarButtonItem;
class ActionSheet;
class QImage;
class QLabel;
class QPlainTextEdit;
class QScrollArea;

// Told when the compose screen saved a message, so a folder list can reload.
class myMessageControllerDelegate
{
public:
    virtual ~myMessageControllerDelegate() = default;
    virtual void updateTable() {}
};

// The screen on which the user writes a message: a header of token fields (To,
// cc and bcc on demand, Subject, attachments) over the body. It saves a new
// message into the Outbox (send) or Drafts (Cancel's "Exit, Save Draft"); the
// next mail session sends what the Outbox holds.
//
// Opening: make it, call at most one of edit() / reply() / forward() (a new
// message needs none), push it. The screen never changes the store before it
// saves: recipients, subject, body and attachment changes stay in the screen,
// so leaving with "Exit" leaves every stored message exactly as it was.
// Attachment files go into the message's own folder; a forward's files stay
// the original's and the saved forward gets copies.
//
// A message already packed for sending (or held back as too big) opens read
// only, with a notice; it cannot be saved again, so it is never sent twice.
//
// Used without being shown (social posting): fill it with addRecipient(),
// setSubject(), setBody(), addPhoto() and call send(); nothing needs a window.
class composeMessageVC : public ViewController, public myMessageFieldController, public ActionSheetDelegate
{
    Q_OBJECT

public:
    explicit composeMessageVC(ComposeServices services, QWidget *parent = nullptr);
    ~composeMessageVC() override;

    // The modes. Each may be called before the screen is shown.
    void edit(const Message_qPort &message);
    void reply(const Message_qPort &message, bool replyAll);
    void forward(const Message_qPort &message);

    void setComposeDelegate(myMessageControllerDelegate *delegate) { m_delegate.set(delegate); }
    // The folder (by index) of the list that opened the screen: from the
    // Outbox its button reads "Save".
    void setFolderIndex(int index);

    // index: 0 To, 1 cc, 2 bcc.
    void addRecipient(const emailAddress &recipient, int index);
    void setSubject(const QString &subject);
    // Replaces the subject when saving.
    void setOverrideSubject(const QString &subject) { m_overrideSubject = subject; }
    void setBody(const QString &body);

    // Saves into the Outbox; false (with an alert) when that failed.
    bool send();
    // Saves into folder as a new message replacing the one being edited, then
    // tells the delegate and closes the screen.
    bool saveTo(const Mailbox &folder);
    // The left bar button: ends editing, or closes (asking first when
    // something changed).
    void cancel();
    // Saves into Drafts when something changed; the quit calls it.
    void keepAsDraft();

    // Attachments.
    // The attachment choice ("Select Attachment Type").
    void actions();
    // Attaches a photo as "image<n>.jpg", scaled and compressed by the image
    // settings; false (with an alert) when it could not be written.
    bool addPhoto(const QImage &shown);
    // Attaches a copy of the file; false (with an alert) when it failed.
    bool didSelectDocument(const QString &path);
    const AttachmentDraft &attachments() const { return m_attachments; }

    // What the screen shows.
    Message_qPort theMessage() const { return m_theMessage; }
    bool isModified() const { return m_modified; }
    bool isSendable() const;
    int addressCount() const;
    bool isReadOnly() const { return m_readOnly; }
    bool canRemoveAttachments() const { return m_canRemoveAttachments; }
    // The field view with that tag, or none.
    myPickerTextField *fieldView(int tag) const;
    // Tags of the header fields, in order.
    QList<int> fieldTags() const;
    QPlainTextEdit *textEditor() const { return m_body; }
    BarButtonItem *sendButton() const { return m_sendItem; }
    BarButtonItem *cancelButton() const { return m_cancelItem; }

    // myMessageFieldController
    bool showsRecipientPicker(const myMessageField &field) override;
    void showRecipientPicker(int tag) override;
    QWidget *fieldParent() override;

    // ActionSheetDelegate
    void clickedButtonAtIndex(ActionSheet *sheet, int index) override;

    void loadView() override;
    void viewDidLoad() override;

Q_SIGNALS:
    // After every successful save, with the new message.
    void saved(const Message_qPort &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Escape is Cancel, also while a field is being edited.
    bool escapePressed() override;

private:
    void applyDraft(const ComposeDraft &draft);
    myMessageField *fieldWithTag(int tag) const;
    // The field for tag, inserted in tag order when missing.
    myPickerTextField *ensureField(int tag);
    void createFieldViews();
    // Tab down the page: each field with the buttons in it, then the body.
    void orderTabStops();
    void connectField(myPickerTextField *view, int tag);
    void layoutViews();
    // The height the body's text takes at width, wrapped as the editor wraps it.
    int bodyTextHeight(int width) const;
    void showBodyCursor();

    bool shouldChangeRecipient(myPickerTextField *field, TextField::Change &change);
    void fieldDidEndEditing(myPickerTextField *field, int tag);
    void focusNextField(QWidget *after);
    void beginEditing(QWidget *view);
    void endEditing();
    // Cancel in the place of Dismiss once nothing is edited.
    void showCancelAfterEditing();
    void tokensChanged();
    void updateSendButton();
    // Turns the addresses typed into field into tokens, leaving the text that
    // is no address; returns that text's entries.
    QStringList tokenizeTypedText(myPickerTextField *field);
    // The same for every recipient field; the first field left holding text
    // that is no address, or none.
    myMessageField *tokenizeTypedAddresses();
    // Tells the user that field holds text that is not an address.
    void pointOutTypedText(myMessageField &field);
    // False, with an alert naming it, when a recipient's address cannot be sent.
    bool pointOutUnsendableRecipient();
    QList<emailAddress> recipients(int tag) const;
    // The text typed into a recipient field that has not become a token.
    QString typedText(int tag) const;
    void addRecipientToken(myPickerTextField *field, const emailAddress &recipient);

    void addToAttachmentField(const QString &path, bool removable);
    void didDeleteAttachment(const QString &path);
    void showDocumentPicker();
    void pickPhoto();
    // Back to the control that had the keyboard when Attach was pressed.
    void giveFocusBackAfterAttaching();
    void showError(const QString &title, const QString &message);
    void applyReadOnly();
    void close();

    ComposeServices m_services;
    std::vector<std::unique_ptr<myMessageField>> m_fields;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_notice = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QPointer<QWidget> m_activeView;
    BarButtonItem *m_cancelItem;
    BarButtonItem *m_dismissItem;
    BarButtonItem *m_sendItem;
    QPointer<ActionSheet> m_cancelSheet;
    QPointer<ActionSheet> m_attachmentSheet;
    QPointer<ViewController> m_documentPicker;
    QPointer<QWidget> m_focusBeforeAttaching;
    // The field or body whose editing ended last, and whether the Attach
    // button took the keyboard from it by a click.
    QPointer<QWidget> m_lastEditedView;
    QPointer<QWidget> m_attachButton;
    bool m_attachFocusedByClick = false;
    WeakDelegate<myMessageControllerDelegate> m_delegate;

    Message_qPort m_theMessage;
    AttachmentDraft m_attachments;
    QString m_overrideSubject;
    int m_folderIndex = -1;
    bool m_modified = false;
    bool m_filling = false;
    bool m_readOnly = false;
    bool m_isReply = false;
    bool m_canRemoveAttachments = true;
};
