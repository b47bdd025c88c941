// arlan-host --gui: the object window as a Win32 window (Windows build only).
//
// The window shows the corvane window model as common controls: a tab
// control with one page per tab, in the model's order; on each page one line
// per row: a static label, a value control and, for a row with a note, a
// static "(note)". The value control follows how the row takes edits
// (corvane::row_input): a drop-down list for one entry of an enumeration, a
// check box for yes or no, an edit box for a text (a number or a text), a
// static text for a row that takes none (read-only by its view or its kind,
// and every row of a read-only window). A tab without rows shows "(no
// rows)", like the text mode.
//
// Apply sends every changed value through corvane::edit_rows, as --set does,
// all or nothing: when one is refused, the reason goes to the message line,
// no member changes and the controls keep what was typed.
// After an accepted Apply the reply message is printed on standard output
// (as after --set) and the controls show the new values. Reset shows the
// values of the model again. Close (or the window's close box) ends the
// program: status 0 when the last Apply went through or there was none, 1
// when it was refused.
//
// The control ids and class names below are fixed, so that a program can
// find the controls (tests/gui drives the window through them).
#ifndef ARLAN_TOOLS_ARLAN_HOST_GUI_H
#define ARLAN_TOOLS_ARLAN_HOST_GUI_H

#include "plugin/host/host.h"

namespace arlan_gui {

// The class of the top-level window and of the pages.
const char window_class[] = "ArlanHostWindow";
const char page_class[] = "ArlanHostPage";

// Controls of the top-level window.
const int tab_control_id = 100;
const int apply_id = 101;
const int reset_id = 102;
const int close_id = 103;
const int message_line_id = 104;

// The page of tab `tab` (a child of the top-level window; its text is the
// tab's title; only the selected tab's page is visible).
inline int page_id(int tab) { return 200 + tab; }

// The controls of row `row` on a page.
enum row_part { label_part, value_part, note_part };
inline int row_id(int row, int part) { return 1000 + row * 4 + part; }
// The "(no rows)" placeholder of an empty page.
const int placeholder_id = 999;

// True when this build can show the window.
bool available();

// Shows the window of `window` (an object window of corvane bound to
// `object`, whose packer gives the reply) and runs it until it is closed;
// gives the exit status.
int run(IObjectWindow* window, IObject* object);

}  // namespace arlan_gui

#endif  // ARLAN_TOOLS_ARLAN_HOST_GUI_H
