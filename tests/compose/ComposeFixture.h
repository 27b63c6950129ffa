#pragma once

// A compose screen on a store holding one account ("Ann Lee", user "annl"),
// pushed on a navigation controller in a phone or tablet window, with fake
// photo and person pickers; plus a received message to answer and the packing
// to check what a saved message turns into.

#include "fakes/FakePickers.h"
#include "mail/tst_packing_fixture.h"
#include "platform/SecretStore.h"
#include "screens/mail/composeMessageVC.h"
#include "store/MailStore.h"
#include "support/UiProbe.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/myPickerTextField.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

class ComposeFixture : public PackingFixture
{
public:
    explicit ComposeFixture(Idiom idiom = Idiom::Phone)
        : window(idiom)
    {
        QDir().mkpath(documents());
        navigation = new NavigationController(new ViewController);
        window.setRootViewController(navigation);
        window.show();
        QApplication::setActiveWindow(&window);
        isTablet = idiom == Idiom::Tablet;
    }

    QString documents() const { return support() + QStringLiteral("/../Documents"); }

    ComposeServices services()
    {
        Timing timing;
        timing.scale = 0.001;
        return ComposeServices{mailStore, defaults, documents(), imagePicker, personPicker, timing, isTablet};
    }

    // A new compose screen, pushed and shown.
    composeMessageVC *open(const std::function<void(composeMessageVC &)> &fill = {})
    {
        auto *screen = new composeMessageVC(services());
        if (fill)
            fill(*screen);
        navigation->pushViewController(screen, false);
        QCoreApplication::processEvents();
        return screen;
    }

    bool isShowing(composeMessageVC *screen) const { return navigation->topViewController() == screen; }

    // A message received in the Inbox: from Carl, to the user and Dora, cc
    // Eve (with a display name) and Finn (without), bcc Gus; with files.
    Message_qPort receivedMessage(const QString &subject, const QString &body, const QList<AttachedFile> &files = {})
    {
        Outgoing incoming;
        incoming.subject = subject;
        incoming.body = body;
        incoming.status = 1;
        incoming.to = {{QStringLiteral("Ann Lee"), QStringLiteral("annl@quillon.example.net")},
                       {QStringLiteral("Dora"), QStringLiteral("dora@example.org")}};
        incoming.cc = {{QStringLiteral("Eve Ray"), QStringLiteral("eve@example.org")},
                       {QStringLiteral("finn@example.org"), QStringLiteral("finn@example.org")}};
        incoming.bcc = {{QStringLiteral("Gus"), QStringLiteral("gus@example.org")}};
        incoming.files = files;
        const Message_qPort message = addMessage(incoming);
        const fromAddress from = context().insert<fromAddress>();
        from.setName(QStringLiteral("Carl Boat"));
        from.setEmailAddress(QStringLiteral("carl@example.org"));
        message.setFromAddressee(from);
        message.setMailbox(folder(Mailbox::Inbox));
        context().save();
        return message;
    }

    static QStringList tokenLabels(myPickerTextField *field)
    {
        QStringList labels;
        if (field) {
            for (myPickerViewCell *cell : field->cellViews())
                labels << cell->label();
        }
        return labels;
    }

    static void type(myPickerTextField *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // The next session's packing of the Outbox, which must hold exactly one
    // message: that message as the relay would read it.
    std::optional<MimeMessage> packOnlyMessage()
    {
        const std::optional<BundleRecord> packed = packOnlyRecord();
        if (!packed)
            return std::nullopt;
        return message(*packed);
    }

    // The next session's packing of the Outbox, which must hold exactly one
    // message: its header as written, before the library reads anything into it.
    std::optional<QByteArray> packOnlyHeader()
    {
        const std::optional<BundleRecord> packed = packOnlyRecord();
        if (!packed)
            return std::nullopt;
        return packed->content.left(packed->content.indexOf("\r\n\r\n") + 2);
    }

    // The next session's packing of the Outbox, which must hold exactly one
    // message: its record in the bundle.
    std::optional<BundleRecord> packOnlyRecord()
    {
        auto packer = makePacker();
        packer->convertOutboxMessages();
        if (packer->processMail() != OutboxPacker::BundleResult::Compressed)
            return std::nullopt;
        const auto packed = records(packer->outboundIndex());
        if (!packed || packed->size() != 1)
            return std::nullopt;
        return packed->first();
    }

    // One header field's value as written, its folded lines joined.
    static QString headerField(const QByteArray &header, const QByteArray &name)
    {
        QByteArray unfolded = header;
        unfolded.replace("\r\n ", " ").replace("\r\n\t", " ");
        for (const QByteArray &line : unfolded.split('\n')) {
            if (line.startsWith(name + ':'))
                return QString::fromUtf8(line.mid(name.size() + 1).trimmed());
        }
        return {};
    }

    QList<Message_qPort> messagesIn(int index) const { return folder(index).messages(); }

    static QStringList to(const Message_qPort &message)
    {
        QStringList list;
        for (const addressee &entry : message.addresses())
            list << entry.name() + u'|' + entry.emailAddress();
        return list;
    }
    static QStringList copies(const Message_qPort &message, bool bcc)
    {
        QStringList list;
        for (const ccAddressee &entry : message.ccAddresses()) {
            if (entry.isBCCAddress() == bcc)
                list << entry.name() + u'|' + entry.emailAddress();
        }
        return list;
    }
    static QStringList attachmentNames(const Message_qPort &message)
    {
        QStringList names;
        for (const attachment &file : message.theAttachmentFolder().attachments())
            names << file.name();
        names.sort();
        return names;
    }

    SecretStore secrets{nullptr, support() + QStringLiteral("/../secrets.json")};
    MailStore mailStore{context(), secrets};
    std::shared_ptr<FakeImagePicker> imagePicker = std::make_shared<FakeImagePicker>();
    std::shared_ptr<FakePersonPicker> personPicker = std::make_shared<FakePersonPicker>();
    MainWindow window;
    NavigationController *navigation = nullptr;
    bool isTablet = false;
};
