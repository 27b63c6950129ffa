#pragma once

#include "screens/web/SocialPostServices.h"
#include "ui/ActionSheetDelegate.h"
#include "ui/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QString>

class AttachmentDraft;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The post screen, in Twitter mode (a tweet of at most 140 characters, sent
// as a mail with the account's tokens to the relay's robot) or Facebook mode
// (a wall post of at most 255 characters with an optional photo, sent as a
// mail to the user's post-by-mail address). OK saves the post as a mail
// queued in the Outbox, as the compose screen's Send does; the next mail
// session sends it.
//
// The photo is kept as a picture until OK, so a photo replaced or a post
// cancelled leaves no attachment folder behind.
class SocialMediaEntryVC : public ViewController, public ActionSheetDelegate
{
    Q_OBJECT

public:
    enum Mode { Twitter = 0, Facebook = 1 };

    SocialMediaEntryVC(SocialPostServices services, Mode mode, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    int limit() const { return m_limit; }
    QPlainTextEdit *textView() const { return m_text; }
    QLabel *counter() const { return m_counter; }
    QLabel *instructions() const { return m_instructions; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *attachPictureButton() const { return m_attachPicture; }
    bool hasPicture() const { return !m_picture.isNull(); }

    // The mail bodies and subjects as they are queued.
    static QString twitterBody(const QString &token, const QString &secret, const QString &text);
    // A subject is one header line: line breaks become blanks.
    static QString subjectLine(const QString &text);

    void loadView() override;
    void viewDidLoad() override;

    void clickOK();
    // Leaves at once when nothing is written or chosen; otherwise asks
    // first, the answer that keeps the post being the default.
    void clickCancel();
    void clickPicture();
    void clickedButtonAtIndex(ActionSheet *sheet, int index) override;

protected:
    // Escape and Back ask as Cancel does: the screen shows Cancel and OK of
    // its own in place of a back button.
    bool escapePressed() override;
    bool stepBack() override;

private:
    void textChanged();
    void showPicker();
    void pictureChosen(const QImage &picture);
    // The picture as the post's JPEG attachment; false (logged) when it
    // cannot be made or written.
    bool attachPicture(AttachmentDraft &attachments) const;
    void updateControls();
    void showAlert(const QString &title, const QString &message);
    void close();

    SocialPostServices m_services;
    const Mode m_mode;
    const int m_limit;

    QLabel *m_icon = nullptr;
    QLabel *m_instructions = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_pictureView = nullptr;
    QPushButton *m_attachPicture = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    QPointer<ActionSheet> m_cancelSheet;
    QImage m_picture;
    // The text as last accepted: a change past the limit goes back to it.
    QString m_accepted;
    bool m_reverting = false;
};
