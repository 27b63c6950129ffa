#pragma once

class BarButtonItem;
class QString;
class QWidget;

// Tells a screen reader the line that says what a run came to (a session, a
// download, a check) once it is over, through the control the user acts on
// next (Done, or Connect again). The line becomes that control's accessible
// description, which a reader says after the control's name when the focus
// comes to it, and says again when the description of the focused control
// changes; this Qt has no announcement of its own.
//
// The focus moves to the control unless the user is busy elsewhere: only
// from nowhere, from inside screen, from the control itself (a bar button
// that showed Cancel before shows Done now) or from beside it in its bar. The description is set first,
// so the reader hears the line with the control's name.
namespace OutcomeAnnouncement {

void announce(QWidget *screen, QWidget *control, const QString &line);
// The same through a bar item, whose button shows the description.
void announce(QWidget *screen, BarButtonItem *item, const QString &line);

} // namespace OutcomeAnnouncement
