/*
 * Lets the user write a short post for Twitter or Facebook and queues it as a mail in the Outbox.
 * The mode sets the length limit, the title and whether a photo can be added. textChanged checks
 * each edit against m_accepted, the last text kept, and m_accepted also drives the counter and the
 * Ok button. clickOK builds a ComposedMessage: for Twitter it goes to mailbot at the account's
 * domain with the stored tokens in the body, for Facebook to the configured post-by-mail address
 * with the text as subject. It is then saved through ComposeSaver.
 */
#include "SocialMediaEntryVC.h"

#include "common/UserDefaultKeys.h"
#include "mail/AttachmentDraft.h"
#include "mail/ComposeSaver.h"
#include "mail/PhotoAttachment.h"
#include "mail/emailAddress.h"
#include "platform/ImagePicker.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "screens/web/SocialAccount.h"
#include "store/Context.h"
#include "store/MailStore.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/TextView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSocialPost, "quillon.social")

namespace {

// The character limit for each mode; m_limit takes one of them in the constructor.
constexpr int twitterLimit = 140;
constexpr int facebookLimit = 255;
// Edge length of the square photo preview.
constexpr int pictureSide = 120;

// The cancel sheet's question and buttons; clickedButtonAtIndex recognises Discard Post by its
// title.
const QString kCancelQuestion = QStringLiteral("This post has not been sent.");
const QString kContinueEditing = QStringLiteral("Continue Editing");
const QString kDiscardPost = QStringLiteral("Discard Post");

// Whether after is before with one line break typed into it.
bool isLoneLineBreak(const QString &before, const QString &after)
{
    // The size check also keeps after[i] in range. Example: before is ab and after is a, line
    // break, b. The shared prefix ends at 1, after[1] is the line break, and the rest b matches b,
    // so the result is true.
    if (after.size() != before.size() + 1)
        return false;
    qsizetype i = 0;
    while (i < before.size() && before[i] == after[i])
        ++i;
    return after[i] == u'\n' && QStringView(after).mid(i + 1) == QStringView(before).mid(i);
}

} // namespace

SocialMediaEntryVC::SocialMediaEntryVC(SocialPostServices services, Mode mode, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_mode(mode)
    , m_limit(mode == Twitter ? twitterLimit : facebookLimit)
{
    setObjectName(QStringLiteral("SocialMediaEntryVC"));
    setTitle(mode == Twitter ? QStringLiteral("Twitter") : QStringLiteral("Facebook"));
    // A back button would throw the post away without the question Cancel asks.
    setHidesBackButton(true);
    // clickPicture and showPicker use the picker without checking it.
    Q_ASSERT(m_services.imagePicker);
}

QString SocialMediaEntryVC::twitterBody(const QString &token, const QString &secret, const QString &text)
{
    // Lines for token, secret and post, then the text and a final line break.
    return QStringLiteral("token: %1\nsecret: %2\npost:\n%3\n").arg(token, secret, text);
}

QString SocialMediaEntryVC::subjectLine(const QString &text)
{
    QString line = text;
    // CRLF is replaced first so it becomes one space, not two; a CRLF b gives a b.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

void SocialMediaEntryVC::loadView()
{
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_instructions = new QLabel(this);
    m_instructions->setObjectName(QStringLiteral("instructions"));
    m_instructions->setWordWrap(true);
    m_text = new TextView(this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setAccessibleName(QStringLiteral("Post text"));
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 2px solid grey; border-radius: 15px; }"));
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pictureView = new QLabel(this);
    m_pictureView->setObjectName(QStringLiteral("picture"));
    m_pictureView->setAccessibleName(QStringLiteral("Photo"));
    m_pictureView->setFixedSize(pictureSide, pictureSide);
    m_pictureView->setAlignment(Qt::AlignCenter);
    m_attachPicture = new QPushButton(QStringLiteral("Add Photo"), this);
    m_attachPicture->setObjectName(QStringLiteral("attachPicture"));
    // Made in the order they are read, which Tab follows: Cancel on the left.
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(QStringLiteral("Ok"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_instructions, 1);
    auto *photo = new QHBoxLayout;
    photo->addWidget(m_pictureView);
    photo->addWidget(m_attachPicture);
    photo->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_counter);
    layout->addLayout(photo);
    layout->addLayout(buttons);

    connect(m_text, &QPlainTextEdit::textChanged, this, &SocialMediaEntryVC::textChanged);
    connect(m_okButton, &QPushButton::clicked, this, &SocialMediaEntryVC::clickOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &SocialMediaEntryVC::clickCancel);
    connect(m_attachPicture, &QPushButton::clicked, this, &SocialMediaEntryVC::clickPicture);
}

void SocialMediaEntryVC::viewDidLoad()
{
    const bool facebook = m_mode == Facebook;
    // The service's name stands where its logo would.
    QFont bold = m_icon->font();
    bold.setBold(true);
    m_icon->setFont(bold);
    m_icon->setText(title());
    m_instructions->setText(facebook ? QStringLiteral("Type or paste wall text into space below")
                                     : QStringLiteral("Type or paste text to tweet into space below"));
    // A tweet carries no photo.
    m_pictureView->setVisible(facebook);
    m_attachPicture->setVisible(facebook);
    // Sets the counter and the Ok button from the still empty accepted text.
    updateControls();
}

// ---- Text ----------------------------------------------------------------------

void SocialMediaEntryVC::textChanged()
{
    // setPlainText below fires textChanged again; this flag stops that call from being checked as
    // typing.
    if (m_reverting)
        return;
    const QString text = m_text->toPlainText();
    // Compared with the last accepted text, not with whatever was shown before.
    const bool lineBreak = isLoneLineBreak(m_accepted, text);
    if (lineBreak) {
        // Return ends the typing, and its line break stays, even at the limit.
        m_text->clearFocus();
    } else if (text.size() > m_limit) {
        // The whole change is refused, typed or pasted.
        const int cursor = qMin(m_text->textCursor().position(), int(m_accepted.size()));
        m_reverting = true;
        m_text->setPlainText(m_accepted);
        QTextCursor restored = m_text->textCursor();
        restored.setPosition(cursor);
        m_text->setTextCursor(restored);
        m_reverting = false;
        return;
    }
    // A line break at the limit makes m_accepted longer than m_limit: 140 characters kept plus
    // Return gives 141.
    m_accepted = text;
    updateControls();
}

void SocialMediaEntryVC::updateControls()
{
    const int length = int(m_accepted.size());
    // Clamped so that case reads 140/140.
    m_counter->setText(QStringLiteral("%1/%2").arg(qMin(length, m_limit)).arg(m_limit));
    m_okButton->setEnabled(!m_accepted.isEmpty() || hasPicture());
}

// ---- Photo ------------------------------------------------------------------------

void SocialMediaEntryVC::clickPicture()
{
    // Without a camera the picker opens straight away.
    if (!m_services.imagePicker->isCameraAvailable()) {
        showPicker();
        return;
    }
    // This controller is the sheet's delegate, so the answer arrives in clickedButtonAtIndex.
    auto *sheet = new ActionSheet(QStringLiteral("Select Photo From"), this, QStringLiteral("Cancel"), QString(),
                                  {QStringLiteral("Camera"), QStringLiteral("Camera Roll")});
    sheet->showInView(this);
}

void SocialMediaEntryVC::clickedButtonAtIndex(ActionSheet *sheet, int index)
{
    if (index < 0 || index >= sheet->numberOfButtons())
        return;
    // The cancel question shares this delegate method; it closes only on Discard Post.
    if (sheet == m_cancelSheet) {
        if (sheet->buttonTitle(index) == kDiscardPost)
            close();
        return;
    }
    // Indexes 0 and 1 both make the same picker call; any other index does nothing.
    if (index == 0 || index == 1)
        showPicker();
}

void SocialMediaEntryVC::showPicker()
{
    m_services.imagePicker->pickPhoto(
        this, [self = QPointer<SocialMediaEntryVC>(this)](const ImagePicker::Result &result) {
            // The controller may already be gone when the picker answers.
            if (!self)
                return;
            if (!result.error.isEmpty()) {
                self->showAlert(QStringLiteral("Cannot Attach"), result.error);
                return;
            }
            // No error and no picture leaves everything as it was.
            if (result.picture)
                self->pictureChosen(*result.picture);
        });
}

void SocialMediaEntryVC::pictureChosen(const QImage &picture)
{
    // Tried now, so a photo that cannot be sent is never offered as sent.
    if (!PhotoAttachment::jpegForSending(picture, ImageSettings::fromDefaults(m_services.defaults))) {
        // On failure, any earlier photo stays attached.
        qCWarning(lcSocialPost) << "can't create JPEG from image";
        showAlert(QStringLiteral("Cannot Attach"), QStringLiteral("The photo could not be made into a JPEG picture."));
        updateControls();
        return;
    }
    m_picture = picture;
    // Only the preview is scaled to fit the square, keeping its aspect ratio; m_picture keeps the
    // full-size image.
    m_pictureView->setPixmap(QPixmap::fromImage(
        picture.scaled(pictureSide, pictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    updateControls();
}

// ---- Posting ------------------------------------------------------------------------

void SocialMediaEntryVC::clickOK()
{
    // Uses the text shown, which can be over the limit only by line breaks.
    const QString text = m_text->toPlainText();
    if (text.isEmpty() && !hasPicture())
        return;
    ComposedMessage post;
    QString address;
    if (m_mode == Twitter) {
        // Needs the flag and both secrets.
        if (!SocialAccount::twitterConnected(m_services.defaults, m_services.secrets)) {
            showAlert(QStringLiteral("Error"),
                      QStringLiteral("Please first set up your Twitter account in Social Media settings."));
            return;
        }
        const QString domain = m_services.defaults.string(UserDefaultKeys::domain);
        // With no domain set this is mailbot@ alone, a case the recipient check below reports with
        // its own message.
        address = QStringLiteral("mailbot@") + domain;
        post.subject = QStringLiteral("Twitter");
        post.body = twitterBody(m_services.secrets.secret(SocialAccount::twitterTokenKey),
                                m_services.secrets.secret(SocialAccount::twitterTokenSecretKey), text);
    } else {
        if (!SocialAccount::facebookConfigured(m_services.defaults)) {
            showAlert(QStringLiteral("Error"),
                      QStringLiteral("Please first set up your Facebook email in Social Media settings."));
            return;
        }
        address = m_services.defaults.string(SocialAccount::facebookEmailKey);
        // For Facebook the text becomes a one-line subject and the body stays empty.
        post.subject = subjectLine(text);
    }
    // Queued without a recipient, the post would be told sent and reach no one.
    const emailAddress recipient(address);
    if (recipient.isEmpty()) {
        QString why;
        // The message names the Facebook address, a missing domain, or the bad Twitter address,
        // whichever applies.
        if (m_mode == Facebook)
            why = QStringLiteral("\"%1\" is not a mail address: the post cannot be queued. Correct the Facebook "
                                 "post-by-mail address in Social Media settings.").arg(address);
        else if (m_services.defaults.string(UserDefaultKeys::domain).isEmpty())
            why = QStringLiteral("No mail domain is set for this account: the post cannot be queued.");
        else
            why = QStringLiteral("\"%1\" is not a mail address: the post cannot be queued.").arg(address);
        showAlert(QStringLiteral("Not Sent"), why);
        return;
    }
    post.to.append(recipient);

    MailStore &store = m_services.mailStore;
    // The photo draft lives under the store's application support directory and is discarded on
    // each failure after this point.
    AttachmentDraft photo(store.managedObjectContext().applicationSupport());
    // The JPEG is made again here from m_picture, because pictureChosen does not keep its trial
    // result.
    if (m_mode == Facebook && hasPicture() && !attachPicture(photo)) {
        photo.discard();
        showAlert(QStringLiteral("Not Sent"), QStringLiteral("The photo could not be attached; nothing was sent."));
        return;
    }
    QString error;
    // Saved into the Outbox with the account's name and address as the sender; error receives the
    // reason on failure.
    if (!ComposeSaver::save(store.managedObjectContext(), post, store.fetchMailboxAtIndex(Mailbox::Outbox), {}, photo,
                            {store.accountName(), store.accountEmail()}, nullptr, &error)) {
        qCWarning(lcSocialPost).noquote() << "the post could not be saved:" << error;
        photo.discard();
        showAlert(QStringLiteral("Not Sent"), QStringLiteral("The post could not be queued for sending."));
        return;
    }
    // Nothing has gone yet: the post waits for the next mail session.
    showAlert(QStringLiteral("Post Queued"),
              QStringLiteral("The post is in the Outbox and goes with the next Send/Receive Mail."));
    // Closes only after a successful save.
    close();
}

bool SocialMediaEntryVC::attachPicture(AttachmentDraft &attachments) const
{
    const std::optional<QByteArray> jpeg =
        PhotoAttachment::jpegForSending(m_picture, ImageSettings::fromDefaults(m_services.defaults));
    if (!jpeg) {
        qCWarning(lcSocialPost) << "can't create JPEG from image";
        return false;
    }
    QString error;
    // An empty returned name means the data was not added.
    if (attachments.addData(attachments.nextImageName(), *jpeg, &error).isEmpty()) {
        qCWarning(lcSocialPost).noquote() << "the photo could not be attached:" << error;
        return false;
    }
    return true;
}

void SocialMediaEntryVC::clickCancel()
{
    // With nothing to lose, it closes without asking.
    if (m_accepted.isEmpty() && !hasPicture()) {
        close();
        return;
    }
    // Asked once at a time; an answered sheet lingers until deleted later.
    if (m_cancelSheet && m_cancelSheet->isVisible())
        return;
    m_cancelSheet = new ActionSheet(kCancelQuestion, this, kContinueEditing, kDiscardPost);
    // Discarding throws the text away: Return must not.
    m_cancelSheet->setDefaultButtonIndex(m_cancelSheet->cancelButtonIndex());
    // Shown over the whole window, not just this view.
    m_cancelSheet->showInView(window());
}

bool SocialMediaEntryVC::escapePressed()
{
    // Escape asks the same question as Cancel and counts as handled.
    clickCancel();
    return true;
}

bool SocialMediaEntryVC::stepBack()
{
    // Stepping back asks too, which keeps every way out behind the same question.
    clickCancel();
    return true;
}

void SocialMediaEntryVC::close()
{
    // Without a navigation controller nothing happens.
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

void SocialMediaEntryVC::showAlert(const QString &title, const QString &message)
{
    // The alert has no delegate; it only informs.
    auto *alert = new AlertView(title, message, nullptr, QStringLiteral("Ok"));
    alert->show(this);
}
