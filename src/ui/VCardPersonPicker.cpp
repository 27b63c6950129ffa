/*
 * Lets the user pick a mail recipient from a vCard file. A file chooser gives a path, the file is
 * parsed into people, and an action sheet offers one button for each address of each person. A
 * cancelled chooser or an empty result reports std::nullopt at once. Otherwise the sheet's answer
 * object, which holds the choices in button order, reports the chosen person and address, or
 * std::nullopt for any other button.
 */
#include "ui/VCardPersonPicker.h"

#include "formats/VCard.h"

#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/FileChooser.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// Answers the sheet of addresses: the chosen button's person and address.
class AddressSheetAnswer : public QObject, public ActionSheetDelegate
{
public:
    // The choices are in the same order as the sheet's titles, so a button's index minus
    // firstOtherButtonIndex() is its choice's index.
    AddressSheetAnswer(QList<PersonPicker::Choice> choices,
                       std::function<void(const std::optional<PersonPicker::Choice> &)> done)
        : m_choices(std::move(choices))
        , m_done(std::move(done))
    {
    }

    void clickedButtonAtIndex(ActionSheet *sheet, int index) override
    {
        // With first = 1 and three choices, index 2 gives choices[1]. An index below 1 or above 3
        // gives std::nullopt.
        const int first = sheet->firstOtherButtonIndex();
        if (index >= first && index - first < m_choices.size())
            m_done(m_choices.at(index - first));
        else
            m_done(std::nullopt);
        // Each answer is used once, then deleted after the sheet's call has returned.
        deleteLater();
    }

private:
    QList<PersonPicker::Choice> m_choices;
    std::function<void(const std::optional<PersonPicker::Choice> &)> m_done;
};

// Choices and titles are built in step. A person with two addresses gets two buttons, and a person
// with none gets none.
void showAddresses(QWidget *parent, const QList<Person> &people,
                   const std::function<void(const std::optional<PersonPicker::Choice> &)> &done)
{
    QList<PersonPicker::Choice> choices;
    QStringList titles;
    for (const Person &person : people) {
        // Trimming drops the space left by a missing name, so an empty first name and "Doe" give
        // "Doe".
        const QString name = QStringLiteral("%1 %2").arg(person.firstName, person.lastName).trimmed();
        for (const QString &address : person.emailAddresses) {
            choices.append({person, address});
            titles.append(QStringLiteral("%1 <%2>").arg(name, address));
        }
    }
    auto *answer = new AddressSheetAnswer(choices, done);
    // The parent owns the answer, so it goes with the parent if the sheet is never answered.
    answer->setParent(parent);
    auto *sheet = new ActionSheet(QStringLiteral("Choose a recipient"), answer, QStringLiteral("Cancel"), {}, titles);
    sheet->showInView(parent->window());
}

} // namespace

void VCardPersonPicker::pickPerson(QWidget *parent, std::function<void(const std::optional<Choice> &)> done)
{
    FileChooser::chooseFile(parent, QStringLiteral("Contacts"),
                            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                            QStringLiteral("Contacts (*.vcf *.vcard)"), [parent, done](const QString &path) {
                                // A null path is taken to mean that nothing was chosen.
                                if (path.isNull()) {
                                    done(std::nullopt);
                                    return;
                                }
                                QFile file(path);
                                // A contacts file of a few megabytes at most is read.
                                const QList<Person> people =
                                    file.open(QIODevice::ReadOnly) ? VCard::parse(file.read(4 << 20)) : QList<Person>();
                                // The alert is shown and the caller is told at once that no choice
                                // was made.
                                if (people.isEmpty()) {
                                    auto *alert = new AlertView(QStringLiteral("No Contacts"),
                                                                QStringLiteral("The file holds no person with a mail address."),
                                                                nullptr, QStringLiteral("Ok"));
                                    alert->show(parent);
                                    done(std::nullopt);
                                    return;
                                }
                                showAddresses(parent, people, done);
                            });
}
