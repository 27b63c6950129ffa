#pragma once

#include <QStringList>

class QWidget;

// What a screen-reader or keyboard user would stumble over on a screen, found the
// way they meet it: through the accessibility tree (QAccessibleInterface) and the
// Tab chain. Each finding is one line naming the object and the fault, so a
// failing test says what to mend; an empty list is a clean screen.
//
// Only what shows is looked at: hidden screens of a stack, rows out of view and
// closed overlays are not on screen for anyone.
namespace AccessibilityAudit {

// Names and texts in the accessibility tree under root:
// - a control (button, switch, field, list row, link, slider, tab…) with no name;
// - a name that is the widget's object name ("IPAddress1"), or a picture's file
//   name ("redDot.png") where words belong;
// - a name, description, value or text holding a character that is never meant
//   to be read (controls, format characters, private use, noncharacters such as
//   U+FDD0, the object mark U+FFFC that stands for a picture);
// - a control named by signs alone ("+"), with a check mark for its state in
//   place of being checkable ("✓ Subject"), or "Hide" / "Show" without what;
// - a description in code words ("weatherCellID");
// - a label whose name hides the text it shows (a status line named "Current
//   step");
// - a value or text of blanks alone (a field that reads " ");
// - a field holding items (tokens) whose description does not name each;
// - two rows of one list that read alike;
// - a screen whose bar shows no title, a popover, alert or sheet without a name.
QStringList nameFindings(QWidget *root);

// The Tab chain under root (under the topmost alert, sheet or popover while one
// shows, as Tab stays there) against what the eye sees:
// - a stop that comes before a stop above it in the same column, or right of
//   one it precedes on the same line;
// - a row or frame that is a stop and holds another stop (a row before its own
//   field), where Tab lands on something that does nothing.
QStringList focusOrderFindings(QWidget *root);

// Each Tab stop under root (as above) must look different with the focus than
// without it: a keyboard user has to see where they are. Moves the focus
// through the stops and back to where it was.
QStringList focusMarkFindings(QWidget *root);

// Tab pressed as a person would, once round the window's stops and once more
// each way, from the focus in root's active window: every stop it reaches is
// in view (not scrolled out, nor under a panel or a screen laid over it), Tab
// always leaves the focus somewhere, and while a modal (alert, sheet, popover,
// panel, presented screen) shows, the keyboard is in the topmost and never
// leaves it. A multi-line field that would take Tab as a character is reported
// before the key goes in, so the walk types nothing. The focus is put back
// where it was afterwards.
QStringList tabReachFindings(QWidget *root);

// All of them.
QStringList findings(QWidget *root);

} // namespace AccessibilityAudit
