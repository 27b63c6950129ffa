/*
 * Tests how the compose screen attaches, names, keeps and drops files, and how its keyboard and
 * buttons behave around attachment tokens. Each test builds a ComposeFixture, opens a
 * composeMessageVC on it (new, or editing or forwarding a message), and drives it through UiProbe
 * by button titles, action sheets, alerts and table rows. It then checks the tokens shown, the
 * files on disk and the messages stored in the fixture's mailboxes. The helpers in the anonymous
 * namespace make test images, read back JPEG sizes and hold a token down until its Delete question
 * appears. draftWithFiles seeds a saved draft whose files the screen then edits.
 */
#include "compose/ComposeFixture.h"

#include "formats/MimeLibrary.h"
#include "screens/mail/documentPickerVC.h"
#include "support/Screenshots.h"
#include "support/TestFiles.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/FileDialogImagePicker.h"
#include "ui/TableView.h"

#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using Tag = myMessageField::Tag;

namespace {

// Only the size matters to the tests that use this. The fill just gives the encoder a plain,
// non-null image.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// QImageReader reads the size from the file's header without decoding it. If the file is missing
// or not a readable JPEG, the returned QSize is invalid, so the comparisons that use it fail.
QSize jpegSize(const QString &path)
{
    QImageReader reader(path, "JPEG");
    return reader.size();
}

// Holds the token down until the field offers Delete, then answers.
bool longPressAndAnswer(ComposeFixture &f, myPickerViewCell *cell, const QString &answer)
{
    // The press is not released here, so the token's press recognizer can fire. The release only
    // comes after the alert is up.
    QTest::mousePress(cell, Qt::LeftButton);
    UiProbe probe(&f.window);
    if (!QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 30000))
        return false;
    QTest::mouseRelease(cell, Qt::LeftButton);
    // The result is whether a button with this title was found and pressed, not whether the token
    // went.
    return probe.pressAlertButton(answer);
}

} // namespace

// Every slot builds its own ComposeFixture, so tests share no screen, window or mailbox state.
class ComposeAttachmentsTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

    // A draft in Drafts with these files in its own folder.
    static Message_qPort draftWithFiles(ComposeFixture &f, const QList<AttachedFile> &files)
    {
        // The files are handed to addMessage with the draft, which stores them in the message's
        // own attachment folder.
        Outgoing draft;
        draft.subject = QStringLiteral("Draft");
        draft.files = files;
        const Message_qPort message = f.addMessage(draft);
        // The message is moved into Drafts, and the context is saved so that messagesIn and a
        // screen opened later see it there.
        message.setMailbox(f.folder(Mailbox::Drafts));
        f.context().save();
        return message;
    }

private Q_SLOTS:
    void attachmentChoice_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QStringList>("titles");
        // The order is part of the check: QCOMPARE compares the whole list, so "Photo from Camera"
        // must sit between the camera roll and Cancel.
        QTest::newRow("no camera") << false << QStringList{"File", "Photo from Camera Roll", "Cancel"};
        QTest::newRow("camera") << true << QStringList{"File", "Photo from Camera Roll", "Photo from Camera", "Cancel"};
    }

    void attachmentChoice()
    {
        QFETCH(bool, camera);
        QFETCH(QStringList, titles);
        ComposeFixture f;
        // Set on the fake picker before open(), so it is in place when Attach builds the sheet.
        f.imagePicker->cameraAvailable = camera;
        f.open();
        UiProbe probe(&f.window);
        QVERIFY(probe.pressButton(QStringLiteral("Attach")));
        QVERIFY(probe.actionSheet());
        QCOMPARE(probe.actionSheet()->title(), QStringLiteral("Select Attachment Type"));
        QCOMPARE(probe.actionSheetButtonTitles(), titles);
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("Cancel")));
        // Cancel must leave the picker untouched: it was never called.
        QCOMPARE(f.imagePicker->calls, 0);
    }

    // A photo from the picker, scaled so its longer side is "image_pixels",
    // saved as image1.jpg and listed by the saved message.
    void photoIsScaledAttachedAndSaved()
    {
        ComposeFixture f;
        // Resampling on, a longest side of 1024 and JPEG quality 70.
        f.defaults.set(QStringLiteral("resample_images"), true);
        f.defaults.set(QStringLiteral("image_pixels"), 1024);
        f.defaults.set(QStringLiteral("image_quality"), 70);
        // A portrait 2000 × 3000 picture. Scaling its 3000 side to 1024 gives 2000 × 1024 / 3000 =
        // 682.67 for the width, which the check below expects as 683.
        f.imagePicker->next.picture = picture(2000, 3000);
        composeMessageVC *screen = f.open();
        screen->addRecipient(emailAddress(QStringLiteral("to@example.net")), Tag::ToTag);
        UiProbe probe(&f.window);
        QVERIFY(probe.pressButton(QStringLiteral("Attach")));
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("Photo from Camera Roll")));
        QCOMPARE(f.imagePicker->calls, 1);
        // The attachment field is appended after the fields that were already there.
        QCOMPARE(screen->fieldTags().last(), int(Tag::AttachmentTag));
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::AttachmentTag)), QStringList{"image1.jpg"});
        const QString path = screen->attachments().paths().first();
        // Read from the encoded file on disk, so this checks what was written, not the in-memory
        // image.
        QCOMPARE(jpegSize(path), QSize(683, 1024));
        QVERIFY(screen->isModified());

        QVERIFY(screen->send());
        const Message_qPort sent = f.messagesIn(Mailbox::Outbox).first();
        QCOMPARE(ComposeFixture::attachmentNames(sent), QStringList{"image1.jpg"});
        // Sending does not move the file: it still sits at the same path, inside the sent
        // message's attachment folder.
        QCOMPARE(sent.theAttachmentFolder().filePath() + QStringLiteral("/image1.jpg"), path);
        // The attachment goes out with the message.
        const auto mime = f.packOnlyMessage();
        // The packed MIME message carries exactly one attachment, named as the token was.
        QVERIFY(mime && mime->attachments().size() == 1);
        QCOMPARE(mime->attachments().first().originalName, QStringLiteral("image1.jpg"));
    }

    // The first free number names a photo.
    void photoNumbering_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("next");
        // Names below the first gap count. Only image2 taken gives image1, and 1 and 2 taken give
        // image3.
        QTest::newRow("1 and 2 taken") << QStringList{"image1.jpg", "image2.jpg"} << "image3.jpg";
        QTest::newRow("only 2 taken") << QStringList{"image2.jpg"} << "image1.jpg";
        // Taken names are matched without regard to case, so IMAGE1.JPG blocks image1.jpg.
        QTest::newRow("other case taken") << QStringList{"IMAGE1.JPG"} << "image2.jpg";
    }

    void photoNumbering()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, next);
        ComposeFixture f;
        QList<AttachedFile> files;
        // Each existing name gets a few placeholder bytes. Only the names decide the number.
        for (const QString &name : existing)
            files.append({name, QByteArray("jpeg"), QStringLiteral("image/jpeg")});
        const Message_qPort draft = draftWithFiles(f, files);
        // The lambda runs edit(draft) on the screen before it shows, so the draft's files appear
        // as tokens.
        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.edit(draft); });
        QVERIFY(screen->addPhoto(picture(40, 30)));
        // The new photo's token is the last one.
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::AttachmentTag)).last(), next);
    }

    // The document list offers regular files only; a chosen one is copied.
    void documentFromTheList()
    {
        ComposeFixture f;
        // A regular file, a dotfile and a subfolder. Only the regular, visible file may be listed.
        TestFiles::writeFile(f.documents() + QStringLiteral("/report.pdf"), "%PDF-1.4 report");
        TestFiles::writeFile(f.documents() + QStringLiteral("/.hidden"), "secret");
        QDir().mkpath(f.documents() + QStringLiteral("/Folder"));
        composeMessageVC *screen = f.open();
        UiProbe probe(&f.window);
        QVERIFY(probe.pressButton(QStringLiteral("Attach")));
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("File")));
        TableView *list = probe.tableView(QStringLiteral("documents"));
        QVERIFY(list);
        // Section 0 holds one row: the hidden file and the folder are left out.
        QCOMPARE(list->numberOfRows(0), 1);
        QCOMPARE(probe.cellText(list, {0, 0}), QStringLiteral("report.pdf"));
        QVERIFY(probe.tapRow(list, {0, 0}));
        // Tapping a row closes the list. Its disappearance is awaited for up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(!probe.tableView(QStringLiteral("documents")), 30000);
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::AttachmentTag)), QStringList{"report.pdf"});
        const QString copy = screen->attachments().paths().first();
        // The attachment is a copy elsewhere, with the same bytes, so the source file in Documents
        // is left alone.
        QVERIFY(copy != f.documents() + QStringLiteral("/report.pdf"));
        QCOMPARE(TestFiles::readFile(copy), QByteArray("%PDF-1.4 report"));
    }

    // A fresh install has no Documents folder: the list makes it and says
    // where files to attach come from.
    void documentListOnAFreshInstall_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    void documentListOnAFreshInstall()
    {
        QFETCH(Idiom, idiom);
        ComposeFixture f(idiom);
        // Removing the Documents folder stands for a fresh install.
        QVERIFY(QDir(f.documents()).removeRecursively());
        QVERIFY(!QDir(f.documents()).exists());
        f.open();
        UiProbe probe(&f.window);
        QVERIFY(probe.pressButton(QStringLiteral("Attach")));
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("File")));
        TableView *list = probe.tableView(QStringLiteral("documents"));
        QVERIFY(list);
        // Opening the list made the folder again.
        QVERIFY(QDir(f.documents()).exists());
        QCOMPARE(list->numberOfRows(0), 0);
        // The footer shows the cleaned path in the platform's own separators, e.g. backslashes on
        // Windows.
        const QString folder = QDir::toNativeSeparators(QDir::cleanPath(f.documents()));
        const auto *footer = list->findChild<QLabel *>(QStringLiteral("tableSectionFooter"));
        QVERIFY(footer && footer->isVisible());
        QCOMPARE(footer->text(), QStringLiteral("Files you put in this folder are listed here to attach:\n") + folder);
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("document-picker-empty"), idiom));
        // A file put there shows the next time the list asks.
        TestFiles::writeFile(f.documents() + QStringLiteral("/notes.txt"), "notes");
        // The list is not watching the folder: reloadData rereads it, and the new file then shows.
        list->reloadData();
        QCOMPARE(probe.cellText(list, {0, 0}), QStringLiteral("notes.txt"));
    }

    // A file whose name is taken (in any case) gets a name of its own, so
    // neither replaces the other and both are sent.
    void collidingNamesStayApart()
    {
        ComposeFixture f;
        // The draft holds Photo.JPG with no MIME type. The file in Documents differs from it only
        // in case.
        const Message_qPort draft = draftWithFiles(f, {{QStringLiteral("Photo.JPG"), QByteArray("first"), {}}});
        TestFiles::writeFile(f.documents() + QStringLiteral("/photo.jpg"), "second");
        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.edit(draft); });
        QVERIFY(screen->didSelectDocument(f.documents() + QStringLiteral("/photo.jpg")));
        // The new file keeps its own spelling and gets "-2" before the extension. The draft's
        // token is left as it was.
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::AttachmentTag)), (QStringList{"Photo.JPG", "photo-2.jpg"}));
        QVERIFY(screen->saveTo(f.folder(Mailbox::Drafts)));
        // Saving went into Drafts, and the first draft there is the one checked.
        const Message_qPort saved = f.messagesIn(Mailbox::Drafts).first();
        QCOMPARE(ComposeFixture::attachmentNames(saved), (QStringList{"Photo.JPG", "photo-2.jpg"}));
        const QString folder = saved.theAttachmentFolder().filePath();
        // Each name holds its own bytes, so neither file overwrote the other.
        QCOMPARE(TestFiles::readFile(folder + QStringLiteral("/Photo.JPG")), QByteArray("first"));
        QCOMPARE(TestFiles::readFile(folder + QStringLiteral("/photo-2.jpg")), QByteArray("second"));
    }

    // A failed copy says so and attaches nothing.
    void failedCopyAttachesNothing()
    {
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        // Choosing a file that does not exist makes didSelectDocument return false.
        QVERIFY(!screen->didSelectDocument(f.documents() + QStringLiteral("/gone.pdf")));
        UiProbe probe(&f.window);
        QVERIFY(probe.alert());
        QCOMPARE(probe.alert()->title(), QStringLiteral("Cannot Attach"));
        // With nothing attached, no attachment field is made at all, the list stays empty and the
        // screen counts as unchanged.
        QVERIFY(!screen->fieldView(Tag::AttachmentTag));
        QVERIFY(screen->attachments().isEmpty());
        QVERIFY(!screen->isModified());
    }

    // A photo that cannot be encoded says so and attaches nothing.
    void emptyPictureAttachesNothing()
    {
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        // A null QImage cannot be encoded, so addPhoto returns false and an alert is shown.
        QVERIFY(!screen->addPhoto(QImage()));
        QVERIFY(UiProbe(&f.window).alert());
        QVERIFY(!screen->fieldView(Tag::AttachmentTag));
    }

    // Deleting an edited draft's attachment: the file and its row go only
    // when the draft is saved; "Exit" leaves the draft as it was.
    void deletingADraftsAttachment_data()
    {
        QTest::addColumn<QString>("leave");
        // Each row's value is the action sheet button pressed when leaving.
        QTest::newRow("save") << "Exit, Save Draft";
        QTest::newRow("exit") << "Exit";
    }

    void deletingADraftsAttachment()
    {
        QFETCH(QString, leave);
        ComposeFixture f;
        const Message_qPort draft = draftWithFiles(f, {{QStringLiteral("a.txt"), QByteArray("A"), QStringLiteral("text/plain")},
                                                       {QStringLiteral("b.txt"), QByteArray("B"), QStringLiteral("text/plain")}});
        const QString folder = draft.theAttachmentFolder().filePath();
        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.edit(draft); });
        myPickerTextField *files = screen->fieldView(Tag::AttachmentTag);
        QCOMPARE(ComposeFixture::tokenLabels(files), (QStringList{"a.txt", "b.txt"}));
        // The draft's own attachments can be removed, so their tokens carry the press recognizer.
        QVERIFY(files->cellViews().first()->hasPressRecognizer());
        QVERIFY(longPressAndAnswer(f, files->cellViews().first(), QStringLiteral("Delete")));
        QCOMPARE(ComposeFixture::tokenLabels(files), QStringList{"b.txt"});
        // After Delete the file is still on disk and the context has no unsaved changes: the
        // removal waits for a save.
        QVERIFY(QFile::exists(folder + QStringLiteral("/a.txt")));
        QVERIFY(!f.context().hasChanges());

        // The draft opened with the typing in a field: Dismiss puts it away
        // before Cancel asks.
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Dismiss"));
        // With a field being edited, the left button is Dismiss. Triggering it ends the editing
        // and swaps in the Cancel button.
        screen->leftBarButtonItem()->trigger();
        QCOMPARE(screen->leftBarButtonItem(), screen->cancelButton());
        screen->cancelButton()->trigger();
        QVERIFY(UiProbe(&f.window).pressActionSheetButton(leave));
        const QList<Message_qPort> drafts = f.messagesIn(Mailbox::Drafts);
        QCOMPARE(drafts.size(), 1);
        // Exit keeps the same stored draft, both names and the file.
        if (leave == u"Exit") {
            QCOMPARE(drafts.first().id(), draft.id());
            QCOMPARE(ComposeFixture::attachmentNames(drafts.first()), (QStringList{"a.txt", "b.txt"}));
            QVERIFY(QFile::exists(folder + QStringLiteral("/a.txt")));
        } else {
            // Saving keeps the draft's folder and removes only a.txt from it.
            QCOMPARE(ComposeFixture::attachmentNames(drafts.first()), QStringList{"b.txt"});
            QCOMPARE(drafts.first().theAttachmentFolder().filePath(), folder);
            QVERIFY(!QFile::exists(folder + QStringLiteral("/a.txt")));
        }
        // b.txt stays in both cases.
        QVERIFY(QFile::exists(folder + QStringLiteral("/b.txt")));
    }

    // Each attachment token shows a remove button a screen reader names and
    // the keyboard reaches; it asks first, and the answer Return gives keeps
    // the file.
    void removeButtonAsksAndKeepsByDefault_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removes");
        // Return and Escape are the keyboard answers. Both must keep the file, like Cancel.
        QTest::newRow("Return") << "Return" << false;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("Delete") << "Delete" << true;
    }

    void removeButtonAsksAndKeepsByDefault()
    {
        QFETCH(QString, answer);
        QFETCH(bool, removes);
        ComposeFixture f;
        const Message_qPort draft = draftWithFiles(f, {{QStringLiteral("a.txt"), QByteArray("A"), QStringLiteral("text/plain")},
                                                       {QStringLiteral("b.txt"), QByteArray("B"), QStringLiteral("text/plain")}});
        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.edit(draft); });
        myPickerTextField *files = screen->fieldView(Tag::AttachmentTag);
        // Checked on the first token, a.txt: it must have a visible remove button named for its
        // file and reachable by Tab.
        QToolButton *remove = files->cellViews().first()->removeButton();
        QVERIFY(remove);
        QVERIFY(remove->isVisible());
        QCOMPARE(remove->accessibleName(), QStringLiteral("Remove a.txt"));
        // Only the Tab bit of the focus policy is tested, so a policy that also takes clicks
        // passes too.
        QVERIFY(remove->focusPolicy() & Qt::TabFocus);

        remove->setFocus(Qt::TabFocusReason);
        // Space clicks a focused QToolButton, which should ask the question.
        QTest::keyClick(remove, Qt::Key_Space);
        UiProbe probe(&f.window);
        AlertView *alert = probe.alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Attachment actions"));
        // The alert moves focus to its Cancel button, so Return there presses Cancel.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(alert->button(alert->cancelButtonIndex())));
        // Return and Escape go to whatever holds focus. The other answers are pressed by title.
        if (answer == u"Return" || answer == u"Escape")
            QTest::keyClick(QApplication::focusWidget(), answer == u"Return" ? Qt::Key_Return : Qt::Key_Escape);
        else
            QVERIFY(probe.pressAlertButton(answer));
        // Every answer closes the alert.
        QVERIFY(!probe.alert());
        QCOMPARE(ComposeFixture::tokenLabels(files),
                 removes ? QStringList{"b.txt"} : (QStringList{"a.txt", "b.txt"}));
    }

    // Return on Attach and on an attachment's remove button presses them, as
    // Space does; it never passes through to the field around them, which
    // would move the keyboard on into the body.
    void returnPressesTheButtonsInTheFields_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("Attach, Return") << "attach" << int(Qt::Key_Return);
        // Enter is sent at the call below with KeypadModifier, as the keypad's Enter key.
        QTest::newRow("Attach, Enter") << "attach" << int(Qt::Key_Enter);
        QTest::newRow("remove, Return") << "remove" << int(Qt::Key_Return);
    }

    void returnPressesTheButtonsInTheFields()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        ComposeFixture f;
        // The window must be active, or setFocus on a button would not take.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        composeMessageVC *screen = f.open();
        // The photo gives the field one token, and with it a remove button to press.
        QVERIFY(screen->addPhoto(picture(20, 20)));
        QToolButton *pressed = button == u"attach"
                                   ? screen->findChild<QToolButton *>(QStringLiteral("attachButton"))
                                   : screen->fieldView(Tag::AttachmentTag)->cellViews().first()->removeButton();
        QVERIFY(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        QVERIFY(pressed->hasFocus());
        QTest::keyClick(pressed, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        UiProbe probe(&f.window);
        if (button == u"attach") {
            QVERIFY(probe.actionSheet());
            QCOMPARE(probe.actionSheet()->title(), QStringLiteral("Select Attachment Type"));
            QVERIFY(probe.pressActionSheetButton(QStringLiteral("Cancel")));
        } else {
            QVERIFY(probe.alert());
            QCOMPARE(probe.alert()->title(), QStringLiteral("Attachment actions"));
            QVERIFY(probe.pressAlertButton(QStringLiteral("Cancel")));
        }
        // The key was used up by the button: the body editor did not take the keyboard.
        QVERIFY(!screen->textEditor()->hasFocus());
        // Cancel on either dialog leaves the one token in place.
        QCOMPARE(screen->fieldView(Tag::AttachmentTag)->cellViews().size(), 1);
    }

    // A photo picked from the file dialog while "To:" was being typed in
    // gives the keyboard back to "To:"; Dismiss then ends the editing and
    // Cancel comes back.
    void pickingAPhotoGivesTheKeyboardBack()
    {
        // The PNG lives in a temporary folder for the real file dialog to pick.
        QTemporaryDir pictures;
        const QString path = pictures.filePath(QStringLiteral("deck.png"));
        QVERIFY(picture(40, 30).save(path));
        ComposeFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        ComposeServices services = f.services();
        // A real FileDialogImagePicker replaces the fixture's fake one, so "Photo from Camera
        // Roll" opens a QFileDialog.
        services.imagePicker = std::make_shared<FileDialogImagePicker>();
        // Built by hand and pushed without animation. The new screen puts the keyboard in To: by
        // itself, awaited below.
        auto *screen = new composeMessageVC(services);
        f.navigation->pushViewController(screen, false);
        myPickerTextField *to = screen->fieldView(Tag::ToTag);
        QTRY_VERIFY_WITH_TIMEOUT(to->hasFocus(), 30000);
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Dismiss"));

        // Clicked as a pointer does, which moves the keyboard.
        auto *attach = screen->findChild<QToolButton *>(QStringLiteral("attachButton"));
        QVERIFY(attach);
        QTest::mouseClick(attach, Qt::LeftButton);
        // The pointer click on Attach took the keyboard from To:.
        QVERIFY(!to->hasFocus());
        UiProbe probe(&f.window);
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("Photo from Camera Roll")));
        QFileDialog *dialog = nullptr;
        // Polls up to 30 s, capturing the dialog inside the lambda once it exists and is visible.
        QVERIFY(QTest::qWaitFor([&] { return (dialog = f.window.findChild<QFileDialog *>()) && dialog->isVisible(); }, 30000));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->selectFile(path);
        // Accepted through the QDialog base, as the dialog's own OK would.
        static_cast<QDialog *>(dialog)->accept();
        // The picked PNG becomes a numbered JPEG attachment, whatever the file's own name was.
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::AttachmentTag)), QStringList{"image1.jpg"});

        // Once the dialog is gone, the main window is active again and To: gets the keyboard back.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_VERIFY_WITH_TIMEOUT(to->hasFocus(), 30000);
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Dismiss"));
        // The first click is Dismiss: it ends the editing without opening the sheet and turns the
        // button into Cancel. Only the second click asks "What do you want to do?".
        QTest::mouseClick(screen->leftBarButtonItem()->widget(), Qt::LeftButton);
        QVERIFY(!to->hasFocus());
        QVERIFY(!probe.actionSheet());
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Cancel"));
        QTest::mouseClick(screen->leftBarButtonItem()->widget(), Qt::LeftButton);
        QVERIFY(probe.actionSheet());
        QCOMPARE(probe.actionSheet()->title(), QStringLiteral("What do you want to do?"));
    }

    // Dismiss ends the editing of a field that lost the keyboard to another
    // window, which does not end it by itself.
    void dismissEndsEditingWhileAnotherWindowHasTheKeyboard()
    {
        ComposeFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        composeMessageVC *screen = f.open();
        myPickerTextField *to = screen->fieldView(Tag::ToTag);
        QTRY_VERIFY_WITH_TIMEOUT(to->hasFocus(), 30000);
        // A second top-level window takes activation, and with it the keyboard, while To: is still
        // editing.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Losing the window did not end the editing, so the left button still reads Dismiss.
        QVERIFY(to->isEditing());
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Dismiss"));
        screen->leftBarButtonItem()->trigger();
        QVERIFY(!to->isEditing());
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Cancel"));
        other.close();
        QApplication::setActiveWindow(&f.window);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Back in the compose window, To: does not take the keyboard again, since its editing was
        // ended.
        QVERIFY(!to->hasFocus());
    }

    // Delete and Backspace typed in any field of the screen, empty or not,
    // never take an attachment.
    void keysTypedNeverRemoveAnAttachment_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("key");
        // One row per key for To: and Subject, named by the tag's number. -1 below stands for the
        // body editor.
        for (Tag tag : {Tag::ToTag, Tag::SubjectTag}) {
            QTest::addRow("field %d, Backspace", int(tag)) << int(tag) << int(Qt::Key_Backspace);
            QTest::addRow("field %d, Delete", int(tag)) << int(tag) << int(Qt::Key_Delete);
        }
        QTest::addRow("body, Backspace") << -1 << int(Qt::Key_Backspace);
        QTest::addRow("body, Delete") << -1 << int(Qt::Key_Delete);
    }

    void keysTypedNeverRemoveAnAttachment()
    {
        QFETCH(int, field);
        QFETCH(int, key);
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        // A recipient gives To: a token that the extra presses can reach once the typed text is
        // gone.
        screen->addRecipient(emailAddress(QStringLiteral("Bob Stone <bob@example.net>")), Tag::ToTag);
        QVERIFY(screen->addPhoto(picture(20, 20)));
        myPickerTextField *files = screen->fieldView(Tag::AttachmentTag);
        QCOMPARE(files->cellViews().size(), 1);
        QWidget *typedIn = field < 0 ? static_cast<QWidget *>(screen->textEditor())
                                     : static_cast<QWidget *>(screen->fieldView(Tag(field)));
        typedIn->setFocus(Qt::TabFocusReason);
        // Six presses after "ab": two erase the text, and the rest reach past it, in To: onto the
        // recipient token.
        QTest::keyClicks(typedIn, QStringLiteral("ab"));
        for (int press = 0; press < 6; ++press)
            QTest::keyClick(typedIn, Qt::Key(key));
        // The attachment token is still there, and no Delete question was raised.
        QCOMPARE(files->cellViews().size(), 1);
        QVERIFY(!UiProbe(&f.window).alert());
    }

    // "Exit" removes only what this screen added: the folder it made, or the
    // files it put into an edited draft's folder.
    void exitRemovesOnlyNewFiles()
    {
        ComposeFixture f;
        composeMessageVC *fresh = f.open();
        QVERIFY(fresh->addPhoto(picture(20, 20)));
        // A new screen makes a folder of its own for the photo.
        const QString made = fresh->attachments().folder();
        QVERIFY(QFileInfo(made).isDir());
        fresh->setFocus(); // ends the editing of the field a new screen starts in
        fresh->cancelButton()->trigger();
        QVERIFY(UiProbe(&f.window).pressActionSheetButton(QStringLiteral("Exit")));
        // Exit from a new screen removes that whole folder.
        QVERIFY(!QFileInfo::exists(made));

        const Message_qPort draft = draftWithFiles(f, {{QStringLiteral("a.txt"), QByteArray("A"), {}}});
        const QString folder = draft.theAttachmentFolder().filePath();
        composeMessageVC *edited = f.open([&](composeMessageVC &s) { s.edit(draft); });
        QVERIFY(edited->addPhoto(picture(20, 20)));
        // On an edited draft the photo goes into the draft's existing folder.
        QVERIFY(QFile::exists(folder + QStringLiteral("/image1.jpg")));
        edited->setFocus(); // ends the editing of the field a new screen starts in
        edited->cancelButton()->trigger();
        QVERIFY(UiProbe(&f.window).pressActionSheetButton(QStringLiteral("Exit")));
        // Exit removes only the file this screen added. a.txt and the stored draft's list stay as
        // they were.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/image1.jpg")));
        QCOMPARE(TestFiles::readFile(folder + QStringLiteral("/a.txt")), QByteArray("A"));
        QCOMPARE(ComposeFixture::attachmentNames(f.reload(draft)), QStringList{"a.txt"});
    }

    // A forward gets its own copies; nothing done to it touches the received
    // message's files, whether it is left, saved, or edited again later.
    void forwardKeepsTheOriginalsFiles()
    {
        ComposeFixture f;
        // A received message holding chart.pdf with the bytes "ORIGINAL".
        const Message_qPort original = f.receivedMessage(QStringLiteral("Charts"), QStringLiteral("See attached"),
                                                         {{QStringLiteral("chart.pdf"), QByteArray("ORIGINAL"), QStringLiteral("application/pdf")}});
        const QString originalFolder = original.theAttachmentFolder().filePath();
        const QString originalFile = originalFolder + QStringLiteral("/chart.pdf");
        // A file of the same name but other bytes, to collide with the forwarded one.
        TestFiles::writeFile(f.documents() + QStringLiteral("/chart.pdf"), "MINE");

        // Left with "Exit" after adding a file of the same name.
        composeMessageVC *left = f.open([&](composeMessageVC &s) { s.forward(original); });
        // In a forward, attachments taken from the received message cannot be removed, so their
        // tokens get no press recognizer.
        QVERIFY(!left->canRemoveAttachments());
        QVERIFY(!left->fieldView(Tag::AttachmentTag)->cellViews().first()->hasPressRecognizer());
        QVERIFY(left->didSelectDocument(f.documents() + QStringLiteral("/chart.pdf")));
        // The forward copies into a folder of its own, not the received message's.
        QVERIFY(left->attachments().folder() != originalFolder);
        left->setFocus(); // ends the editing of the field a new screen starts in
        left->cancelButton()->trigger();
        QVERIFY(UiProbe(&f.window).pressActionSheetButton(QStringLiteral("Exit")));
        QCOMPARE(TestFiles::readFile(originalFile), QByteArray("ORIGINAL"));

        // Saved: the forward lists copies in a folder of its own.
        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.forward(original); });
        screen->addRecipient(emailAddress(QStringLiteral("hal@example.org")), Tag::ToTag);
        QVERIFY(screen->didSelectDocument(f.documents() + QStringLiteral("/chart.pdf")));
        // The chosen file collides with the forwarded chart.pdf and is named chart-2.pdf.
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::AttachmentTag)), (QStringList{"chart.pdf", "chart-2.pdf"}));
        QVERIFY(screen->saveTo(f.folder(Mailbox::Drafts)));
        const Message_qPort forward = f.messagesIn(Mailbox::Drafts).first();
        const QString forwardFolder = forward.theAttachmentFolder().filePath();
        QVERIFY(forwardFolder != originalFolder);
        // The stored list gives chart-2.pdf first, unlike the token order above. Each name still
        // holds its own bytes.
        QCOMPARE(ComposeFixture::attachmentNames(forward), (QStringList{"chart-2.pdf", "chart.pdf"}));
        QCOMPARE(TestFiles::readFile(forwardFolder + QStringLiteral("/chart.pdf")), QByteArray("ORIGINAL"));
        QCOMPARE(TestFiles::readFile(forwardFolder + QStringLiteral("/chart-2.pdf")), QByteArray("MINE"));
        // The received message still lists only its own file.
        QCOMPARE(ComposeFixture::attachmentNames(f.reload(original)), QStringList{"chart.pdf"});

        // Edited again, its own copy can be deleted; the original's stays.
        composeMessageVC *again = f.open([&](composeMessageVC &s) { s.edit(forward); });
        myPickerTextField *files = again->fieldView(Tag::AttachmentTag);
        // Reopened as a draft, the forward's copies are its own, so they carry the press
        // recognizer.
        QVERIFY(files->cellViews().first()->hasPressRecognizer());
        QVERIFY(longPressAndAnswer(f, files->cellViews().first(), QStringLiteral("Delete")));
        QVERIFY(again->saveTo(f.folder(Mailbox::Drafts)));
        // Saving removes the forward's copy. The received message's file and its list are
        // untouched.
        QVERIFY(!QFile::exists(forwardFolder + QStringLiteral("/chart.pdf")));
        QCOMPARE(TestFiles::readFile(originalFile), QByteArray("ORIGINAL"));
        QCOMPARE(ComposeFixture::attachmentNames(f.reload(original)), QStringList{"chart.pdf"});
    }

    void screenshots_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    // Compose with tokens (the last To token selected) and an attachment.
    void screenshots()
    {
        QFETCH(Idiom, idiom);
        ComposeFixture f(idiom);
        composeMessageVC *screen = f.open();
        // The send button's title depends on the idiom.
        QCOMPARE(screen->sendButton()->title(), idiom == Idiom::Tablet ? QStringLiteral("Send to Outbox") : QStringLiteral("To Outbox"));
        screen->addRecipient(emailAddress(QStringLiteral("Bob Stone <bob@example.net>")), Tag::ToTag);
        screen->addRecipient(emailAddress(QStringLiteral("Harbour Master <harbour@example.org>")), Tag::ToTag);
        screen->addRecipient(emailAddress(QStringLiteral("carla.long-address@weather.example.org")), Tag::ToTag);
        screen->addRecipient(emailAddress(QStringLiteral("Eve Ray <eve@example.org>")), Tag::CcTag);
        screen->setSubject(QStringLiteral("Position and fuel"));
        screen->setBody(QStringLiteral("Anchored off the north cape.\nFuel for four more days."));
        QVERIFY(screen->addPhoto(picture(640, 480)));
        myPickerTextField *to = screen->fieldView(Tag::ToTag);
        to->setFocus();
        // Backspace in To: with nothing typed selects the last token, which the screenshot shows.
        QTest::keyClick(to, Qt::Key_Backspace);
        QCOMPARE(to->selectedCell(), to->cellViews().last());
        // Pending layout and paint events are run so the capture shows the final state.
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("compose"), idiom));
    }
};

// Creates the application and runs every private slot of the class, each _data slot feeding its
// test's rows.
QTEST_MAIN(ComposeAttachmentsTest)
#include "tst_composeattachments.moc"
