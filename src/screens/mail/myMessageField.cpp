/*
 * Builds the compose screen's header fields as titled token fields. makeField gives each field the
 * common font, a white background, an object name and accessible name taken from its tag and
 * title, and a centred title label on its left. Each subclass makes its view on the first call and
 * hands back the same one after that, and the field deletes its view when it goes.
 */
#include "screens/mail/myMessageField.h"

#include "ui/myPickerTextField.h"

#include <QLabel>
#include <QToolButton>

myMessageField::myMessageField(const QString &title, bool required, int tag)
    : m_title(title)
    , m_required(required)
    , m_tag(tag)
{
}

myMessageField::~myMessageField()
{
    // m_view is a QPointer, so a view already destroyed elsewhere reads as null here and nothing
    // is deleted twice.
    delete m_view;
}

myPickerTextField *myMessageField::createViewForController(myMessageFieldController & /*controller*/)
{
    qWarning() << "nil in createViewController";
    return nullptr;
}

myPickerTextField *myMessageField::makeField(myMessageFieldController &controller)
{
    auto *field = new myPickerTextField(controller.fieldParent());
    QFont font = field->font();
    font.setPixelSize(14); // 14 points on the phone are 14 logical pixels
    field->setFont(font);
    field->setAutoFillBackground(true);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, Qt::white);
    field->setPalette(colours);
    field->setProperty("tag", m_tag);
    field->setObjectName(QStringLiteral("field%1").arg(m_tag));
    field->setAccessibleName(m_title.isEmpty() ? QStringLiteral("Attachments") : m_title);
    // Only To, cc, bcc and Subject (tags below 4) take typing; the attachments field holds tokens
    // alone.
    field->setAcceptsTyping(m_tag < AttachmentTag);
    // Every field but Subject gets the email keyboard, with no automatic capitals and no
    // predictions.
    if (m_tag != SubjectTag)
        field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);

    auto *title = new QLabel(m_title);
    title->setFont(font);
    title->adjustSize();
    // The label is four pixels wider than its text, so the centred title has two pixels on each
    // side.
    title->resize(title->width() + 4, title->height());
    title->setAlignment(Qt::AlignCenter);
    // Its own colours: the field hides its text while a token is selected.
    QPalette titleColours = title->palette();
    titleColours.setColor(QPalette::WindowText, Qt::black);
    titleColours.setColor(QPalette::Text, Qt::black);
    title->setPalette(titleColours);
    field->setLeftView(title);
    return field;
}

myPickerTextField *myMessageRecipientField::createViewForController(myMessageFieldController &controller)
{
    if (m_view)
        return m_view;
    m_view = makeField(controller);
    if (controller.showsRecipientPicker(*this)) {
        auto *add = new QToolButton;
        add->setText(QStringLiteral("+"));
        add->setObjectName(QStringLiteral("addContact%1").arg(fieldTag()));
        add->setAccessibleName(QStringLiteral("Add Contact"));
        add->setAutoRaise(true);
        const int tag = fieldTag();
        // The tag is copied into the lambda, so a click names this field to the controller.
        QObject::connect(add, &QToolButton::clicked, m_view, [&controller, tag] { controller.showRecipientPicker(tag); });
        m_view->setRightView(add);
    }
    return m_view;
}

myPickerTextField *myMessageTextField::createViewForController(myMessageFieldController &controller)
{
    if (!m_view)
        m_view = makeField(controller);
    return m_view;
}
