#pragma once

#include <QPointer>
#include <QString>

class myMessageField;
#include "ui/myPickerTextField.h"
class QWidget;

// What a header field asks of the screen it belongs to.
class myMessageFieldController
{
public:
    virtual ~myMessageFieldController() = default;
    // Asked once while the field's view is made: whether it gets an
    // add-contact button.
    virtual bool showsRecipientPicker(const myMessageField &field) = 0;
    // The add-contact button of the field with that tag was pressed.
    virtual void showRecipientPicker(int tag) = 0;
    // Where the field's view goes.
    virtual QWidget *fieldParent() = 0;
};

// One header field of the compose screen: a title, whether it is required, and
// a tag naming what it holds (0 To, 1 cc, 2 bcc, 3 Subject, 4 attachments).
// It makes its token field once and hands back the same one afterwards.
class myMessageField
{
public:
    enum Tag { ToTag = 0, CcTag = 1, BccTag = 2, SubjectTag = 3, AttachmentTag = 4 };

    myMessageField(const QString &title, bool required, int tag);
    virtual ~myMessageField();
    myMessageField(const myMessageField &) = delete;
    myMessageField &operator=(const myMessageField &) = delete;

    QString title() const { return m_title; }
    bool isRequired() const { return m_required; }
    int fieldTag() const { return m_tag; }

    // The field's view, made on the first call; none for a field that makes
    // no view.
    virtual myPickerTextField *createViewForController(myMessageFieldController &controller);
    myPickerTextField *view() const { return m_view; }

protected:
    // A token field with the common set-up, titled, in the controller's view.
    myPickerTextField *makeField(myMessageFieldController &controller);

    QPointer<myPickerTextField> m_view;

private:
    QString m_title;
    bool m_required;
    int m_tag;
};

// A field of tokens: recipients (with an add-contact button when the screen
// wants one) or attachments.
class myMessageRecipientField : public myMessageField
{
public:
    using myMessageField::myMessageField;
    myPickerTextField *createViewForController(myMessageFieldController &controller) override;
};

// A field of plain text.
class myMessageTextField : public myMessageField
{
public:
    using myMessageField::myMessageField;
    myPickerTextField *createViewForController(myMessageFieldController &controller) override;
};

// The Subject field.
class myMessageSubjectField : public myMessageTextField
{
public:
    using myMessageTextField::myMessageTextField;
};
