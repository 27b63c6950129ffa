#include "support/AccessibilityAudit.h"

#include "ui/NavigationBar.h"
#include "ui/FocusHold.h"
#include "ui/Overlay.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMetaEnum>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

// Roles a person acts on; each must say what it does.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ListItem:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// Roles whose name is data a person chose (a subject, an attachment's file name)
// rather than words the program picked.
bool namedByData(QAccessible::Role role)
{
    return role == QAccessible::Link || role == QAccessible::ListItem || role == QAccessible::StaticText
           || role == QAccessible::EditableText;
}

bool isUnreadable(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\t' || u == u'\r')
        return false;
    // U+FFFC stands for a picture or other object the text leaves out.
    if ((u >= 0xFDD0 && u <= 0xFDEF) || (u & 0xFFFE) == 0xFFFE || u == 0xFFFC)
        return true;
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

std::optional<QChar> firstUnreadable(const QString &text)
{
    for (QChar c : text) {
        // A surrogate pair is a readable character unless its plane says otherwise.
        if (c.isSurrogate())
            continue;
        if (isUnreadable(c))
            return c;
    }
    return std::nullopt;
}

bool looksLikeIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression plainWord(QStringLiteral("^[A-Z]?[a-z]+$"));
    return identifier.match(name).hasMatch() && !plainWord.match(name).hasMatch();
}

// A description as code spells it ("weatherCellID", "icon_cell"), not as words are.
bool looksLikeCodeName(const QString &text)
{
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]+[a-z][A-Z][A-Za-z0-9]*$|^[A-Za-z0-9]+_[A-Za-z0-9_]+$"));
    return code.match(text).hasMatch();
}

// A name of signs alone ("+", "…") says nothing in words.
bool hasNoWord(const QString &name)
{
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A check mark in a name tells a state that a checkable control reports.
bool showsStateInName(const QString &name)
{
    static const QString marks = QStringLiteral("\u2610\u2611\u2612\u2713\u2714\u2717");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return marks.contains(c); });
}

// "Hide" or "Show" alone: hides or shows what?
bool saysNotWhat(const QString &name)
{
    const QString bare = name.trimmed();
    return bare.compare(QLatin1String("Hide"), Qt::CaseInsensitive) == 0
           || bare.compare(QLatin1String("Show"), Qt::CaseInsensitive) == 0;
}

// The words a label shows, which a name given to it must not hide.
QString shownText(const QLabel *label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return (rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text).simplified();
}

bool isPictureFileName(const QString &name)
{
    static const QRegularExpression picture(QStringLiteral("^[^\\s/]+\\.(png|jpe?g|gif|svg|bmp|ico|webp)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return picture.match(name).hasMatch();
}

QString roleName(QAccessible::Role role)
{
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

QString describe(QAccessibleInterface *node)
{
    QObject *object = node->object();
    QStringList path;
    for (QObject *at = object; at && path.size() < 3; at = at->parent()) {
        if (!at->objectName().isEmpty())
            path.prepend(at->objectName());
    }
    return QStringLiteral("%1 %2 \"%3\" (%4)")
        .arg(roleName(node->role()), object ? QString::fromLatin1(object->metaObject()->className()) : QString(),
             node->text(QAccessible::Name), path.join(QLatin1Char('/')));
}

bool onScreen(QAccessibleInterface *node)
{
    if (node->state().invisible)
        return false;
    auto *widget = qobject_cast<QWidget *>(node->object());
    return !widget || widget->isVisible();
}

QString textOf(QAccessibleInterface *node)
{
    QAccessibleTextInterface *text = node->textInterface();
    if (!text)
        return {};
    return text->text(0, text->characterCount());
}

void auditNode(QAccessibleInterface *node, QStringList &found)
{
    if (!node || !onScreen(node))
        return;
    const QAccessible::Role role = node->role();
    const QString name = node->text(QAccessible::Name);
    QObject *object = node->object();

    if (isControl(role) && node->state().focusable && name.trimmed().isEmpty())
        found << QStringLiteral("no name: %1").arg(describe(node));
    if (!name.isEmpty() && object && name == object->objectName() && looksLikeIdentifier(name))
        found << QStringLiteral("named by its object name: %1").arg(describe(node));
    if (!namedByData(role) && isPictureFileName(name))
        found << QStringLiteral("named by a file name: %1").arg(describe(node));
    if (isControl(role) && !name.isEmpty() && hasNoWord(name))
        found << QStringLiteral("named by a sign, not words: %1").arg(describe(node));
    if (isControl(role) && showsStateInName(name))
        found << QStringLiteral("a state shown in the name, not as checked: %1").arg(describe(node));
    if (isControl(role) && saysNotWhat(name))
        found << QStringLiteral("says Hide or Show without what: %1").arg(describe(node));
    const QString description = node->text(QAccessible::Description);
    if (looksLikeCodeName(description))
        found << QStringLiteral("named or described in code words: %1 \"%2\"").arg(describe(node), description);
    if (const auto *label = qobject_cast<const QLabel *>(object); label && role == QAccessible::StaticText) {
        const QString shown = shownText(label);
        if (!shown.isEmpty() && !name.simplified().contains(shown))
            found << QStringLiteral("a name that hides the text shown (\"%1\"): %2").arg(shown, describe(node));
    }
    // A screen reader reads a field by its text, which is only what is
    // typed: the items it holds (recipients as tokens) must be in its
    // description, or the field reads empty while it holds them.
    if (role == QAccessible::EditableText) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *item = node->child(i);
            if (item && item->role() == QAccessible::ListItem && onScreen(item)
                && !description.contains(item->text(QAccessible::Name))) {
                found << QStringLiteral("a field that does not read what it holds (\"%1\"): %2")
                             .arg(item->text(QAccessible::Name), describe(node));
                break;
            }
        }
    }
    const QString value = node->text(QAccessible::Value);
    const QString text = textOf(node);
    if ((!value.isEmpty() && value.trimmed().isEmpty()) || (!text.isEmpty() && text.trimmed().isEmpty()))
        found << QStringLiteral("reads only blanks: %1").arg(describe(node));

    const QString texts[] = {name, node->text(QAccessible::Description), node->text(QAccessible::Value),
                             textOf(node)};
    for (const QString &text : texts) {
        if (const std::optional<QChar> bad = firstUnreadable(text)) {
            found << QStringLiteral("unreadable character U+%1: %2")
                         .arg(QString::number(bad->unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')),
                              describe(node));
            break;
        }
    }

    QHash<QString, int> rows;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        auditNode(child, found);
        // Rows that read alike cannot be told apart by ear.
        if (child && child->role() == QAccessible::ListItem && onScreen(child)
            && ++rows[child->text(QAccessible::Name)] == 2)
            found << QStringLiteral("two rows read alike: %1").arg(describe(child));
    }
}

// Screens and overlays need names of their own: the title a screen shows, the
// name a popover, alert or sheet is announced by.
void auditContainers(QWidget *root, QStringList &found)
{
    for (NavigationBar *bar : root->findChildren<NavigationBar *>()) {
        if (bar->isVisible() && bar->title().trimmed().isEmpty())
            found << QStringLiteral("a screen without a title (%1)").arg(bar->parentWidget()->objectName());
    }
    for (Overlay *overlay : root->window()->findChildren<Overlay *>()) {
        if (overlay->isShowing() && overlay->isVisible() && overlay->panel()->accessibleName().trimmed().isEmpty())
            found << QStringLiteral("an overlay without a name: %1").arg(overlay->objectName());
    }
}

// While an alert, sheet or popover shows, Tab goes round the topmost of them
// only (the kit's rule); what lies under it is out of the keyboard's reach.
// The modal that holds the keyboard: the topmost of the showing alerts, sheets
// and popovers and the kit's holding scopes (a panel, a screen presented over
// the window, perhaps over a popover); nullptr when none shows. An overlay
// counts whether it holds or not: one that fails to is what the walk is for.
QWidget *modalScope(QWidget *root)
{
    QWidget *overlay = nullptr;
    const QList<Overlay *> overlays = root->window()->findChildren<Overlay *>(Qt::FindDirectChildrenOnly);
    for (Overlay *candidate : overlays) {
        if (candidate->isShowing() && candidate->isVisible() && (!overlay || FocusHold::liesAbove(candidate, overlay)))
            overlay = candidate;
    }
    QWidget *held = FocusHold::topmostScope(root->window());
    if (!overlay || !held)
        return overlay ? overlay : held;
    return FocusHold::liesAbove(held, overlay) ? held : overlay;
}

// What shows of widget, in its window's coordinates: its rectangle cut by
// every widget it lies in (a row scrolled half out of its list shows half).
// Its own children are a part of it, not a cover.
QRect shownRect(const QWidget *widget)
{
    QRect shown = widget->rect();
    for (const QWidget *at = widget; !at->isWindow() && at->parentWidget(); at = at->parentWidget())
        shown = shown.translated(at->pos()) & at->parentWidget()->rect();
    return shown;
}

// Another widget lies over the middle of what shows of widget (a panel or
// screen over the one it belongs to), or nothing of it shows at all, so the
// eye cannot find it.
bool isCovered(const QWidget *widget)
{
    const QRect shown = shownRect(widget);
    if (shown.isEmpty())
        return true;
    const QWidget *top = widget->window()->childAt(shown.center());
    // Its own parts (a page's viewport, a grid's cells) are the widget as
    // the eye sees it; only what lies in another branch of the window hides it.
    return top && top != widget && !widget->isAncestorOf(top) && !top->isAncestorOf(widget);
}

QWidget *keyboardScope(QWidget *root)
{
    QWidget *modal = modalScope(root);
    return modal && (modal == root || root->isAncestorOf(modal)) ? modal : root;
}

QList<QWidget *> tabStops(QWidget *root)
{
    QList<QWidget *> stops;
    QWidget *window = root->window();
    for (QWidget *widget = window->nextInFocusChain(); widget && widget != window;
         widget = widget->nextInFocusChain()) {
        if ((widget == root || root->isAncestorOf(widget)) && widget->isVisible() && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && !stops.contains(widget))
            stops.append(widget);
    }
    return stops;
}

// A stop that is a row or a plain frame around controls, not a control of its
// own (a field with a button inside it is two controls). A scroll area is a
// stop of its own, as Qt makes it, for scrolling by keyboard.
bool isFrame(QWidget *widget)
{
    if (qobject_cast<QAbstractScrollArea *>(widget))
        return false;
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
    if (!node)
        return true;
    switch (node->role()) {
    case QAccessible::ListItem:
    case QAccessible::Row:
    case QAccessible::Cell:
    case QAccessible::Client:
    case QAccessible::Grouping:
    case QAccessible::Pane:
        return true;
    default:
        return false;
    }
}

QString describe(QWidget *widget)
{
    QString name = widget->accessibleName();
    if (name.isEmpty()) {
        if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget))
            name = node->text(QAccessible::Name);
    }
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), name, widget->objectName());
}

// Why the eye cannot find a widget that isCovered().
QString whatHides(const QWidget *widget)
{
    const QRect shown = shownRect(widget);
    if (shown.isEmpty())
        return QStringLiteral("is out of view");
    QWidget *over = widget->window()->childAt(shown.center());
    return QStringLiteral("lies hidden under %1").arg(over ? describe(over) : QStringLiteral("nothing"));
}

// A multi-line field that keeps Tab as a character, where pressing Tab types
// instead of moving on.
template<typename Edit>
bool keepsTab(const QWidget *widget)
{
    const auto *edit = qobject_cast<const Edit *>(widget);
    return edit && !edit->tabChangesFocus() && (edit->textInteractionFlags() & Qt::TextEditable);
}

bool typesTab(const QWidget *widget)
{
    return keepsTab<QPlainTextEdit>(widget) || keepsTab<QTextEdit>(widget);
}

} // namespace

namespace AccessibilityAudit {

QStringList nameFindings(QWidget *root)
{
    QStringList found;
    if (root) {
        auditNode(QAccessible::queryAccessibleInterface(root), found);
        auditContainers(root, found);
    }
    return found;
}

QStringList focusOrderFindings(QWidget *root)
{
    QStringList found;
    if (!root)
        return found;
    const QList<QWidget *> stops = tabStops(keyboardScope(root));
    QWidget *window = root->window();
    auto place = [window](QWidget *widget) { return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()); };

    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QRect before = place(stops[i - 1]);
        const QRect after = place(stops[i]);
        const bool sameColumn = before.left() < after.right() && after.left() < before.right();
        const bool sameLine = before.top() < after.bottom() && after.top() < before.bottom();
        const bool above = after.bottom() <= before.top();
        const bool leftOf = after.right() <= before.left();
        // Stops inside one another are reported below, not as an order fault.
        if (stops[i - 1]->isAncestorOf(stops[i]) || stops[i]->isAncestorOf(stops[i - 1]))
            continue;
        if ((sameColumn && above) || (sameLine && !above && leftOf))
            found << QStringLiteral("Tab goes back from %1 to %2").arg(describe(stops[i - 1]), describe(stops[i]));
    }
    for (QWidget *outer : stops) {
        if (!isFrame(outer))
            continue;
        for (QWidget *inner : stops) {
            if (outer != inner && outer->isAncestorOf(inner)) {
                found << QStringLiteral("Tab stop %1 holds the stop %2").arg(describe(outer), describe(inner));
                break;
            }
        }
    }
    return found;
}

QStringList focusMarkFindings(QWidget *root)
{
    QStringList found;
    if (!root)
        return found;
    const QList<QWidget *> stops = tabStops(keyboardScope(root));
    if (stops.isEmpty())
        return found;
    QPointer<QWidget> before = QApplication::focusWidget();
    // As after a press of Tab: styles mark the focus the keyboard moved.
    root->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QWidget *stop = stops[i];
        QWidget *elsewhere = stops.size() > 1 ? stops[(i + 1) % stops.size()] : nullptr;
        if (elsewhere)
            elsewhere->setFocus(Qt::TabFocusReason);
        else
            stop->clearFocus();
        const QImage plain = stop->grab().toImage();
        stop->setFocus(Qt::TabFocusReason);
        if (!stop->hasFocus())
            continue;
        if (stop->grab().toImage() == plain)
            found << QStringLiteral("no visible focus mark: %1").arg(describe(stop));
    }
    if (before)
        before->setFocus(Qt::OtherFocusReason);
    return found;
}

QStringList tabReachFindings(QWidget *root)
{
    QStringList found;
    QWidget *window = root ? root->window() : nullptr;
    if (!window || QApplication::activeWindow() != window)
        return found;
    QWidget *modal = modalScope(root);
    auto inModal = [modal](const QWidget *widget) {
        return !modal || (widget && (widget == modal || modal->isAncestorOf(widget)));
    };
    const QPointer<QWidget> before = QApplication::focusWidget();
    if (modal && !inModal(before)) {
        found << QStringLiteral("the keyboard is not in the modal %1 but on %2")
                     .arg(describe(modal), before ? describe(before) : QStringLiteral("nothing"));
        return found;
    }
    if (!before || !root->isAncestorOf(before))
        return found;
    // Found before the key goes in: the walk leaves every field as it was.
    auto typesInto = [](QWidget *widget) {
        return typesTab(widget) ? QStringLiteral("Tab types into %1 instead of moving on").arg(describe(widget))
                                : QString();
    };
    if (const QString typing = typesInto(before); !typing.isEmpty())
        return {typing};
    // Once round every stop of the window and one more, each way, as a person
    // would press Tab; every stop reached must be in view and in the modal.
    const qsizetype steps = tabStops(window).size() + 1;
    for (const bool forward : {true, false}) {
        for (qsizetype step = 0; step < steps && found.isEmpty(); ++step) {
            const QPointer<QWidget> at = QApplication::focusWidget();
            QTest::keyClick(at, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget *now = QApplication::focusWidget();
            if (!now)
                found << QStringLiteral("Tab from %1 puts the focus nowhere")
                             .arg(at ? describe(at) : QStringLiteral("a control that went away"));
            else if (!inModal(now))
                found << QStringLiteral("Tab leaves the modal %1 for %2").arg(describe(modal), describe(now));
            else if (isCovered(now))
                found << QStringLiteral("Tab reaches %1, which %2").arg(describe(now), whatHides(now));
            else if (const QString typing = typesInto(now); !typing.isEmpty())
                found << typing;
        }
    }
    if (before)
        before->setFocus(Qt::OtherFocusReason);
    return found;
}

QStringList findings(QWidget *root)
{
    // One after another, in this order: walking Tab and looking for the
    // focus marks move the focus, which the names and the order must not see.
    QStringList found = nameFindings(root);
    found += focusOrderFindings(root);
    found += tabReachFindings(root);
    found += focusMarkFindings(root);
    return found;
}

} // namespace AccessibilityAudit
