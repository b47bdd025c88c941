// arlan-host --gui: the corvane window model shown with Win32 common
// controls. See gui.h for what the window shows and does.
#include "tools/arlan-host/gui.h"

#ifndef _WIN32

namespace arlan_gui {

bool available() { return false; }
// Without Windows there is nothing to show, so the result is a fixed 2; the Windows version
// returns 0 or 1.
int run(IObjectWindow*, IObject*) { return 2; }

}  // namespace arlan_gui

#else

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "message/dump.h"
#include "message/message.h"
#include "support/ostream.h"
#include "tools/common/string_buffer.h"

namespace arlan_gui {

bool available() { return true; }

namespace {

// The window functions come from user32, gdi32 and comctl32, loaded only
// when the window is shown: a program that imports user32 makes Wine start
// its desktop process, which the text mode has no use for; with it, a
// caller that gave the text mode a file as standard error often found the
// file empty. Each function below is a pointer of the same name that hides
// the imported one in this file.
#define ARLAN_GUI_FUNCTIONS(X)                                                       \
  X(user32, AdjustWindowRectEx) X(user32, CreateWindowExA) X(user32, DefWindowProcA) \
  X(user32, DestroyWindow) X(user32, DispatchMessageA) X(user32, GetDC)              \
  X(user32, GetMessageA) X(user32, GetWindowTextA) X(user32, GetWindowTextLengthA)   \
  X(user32, IsDialogMessageA) X(user32, IsWindow) X(user32, LoadCursorA)             \
  X(user32, LoadIconA) X(user32, MoveWindow) X(user32, PostMessageA)                 \
  X(user32, PostQuitMessage) X(user32, RegisterClassA) X(user32, ReleaseDC)          \
  X(user32, SendMessageA) X(user32, SetForegroundWindow) X(user32, SetWindowPos)     \
  X(user32, SetWindowTextA) X(user32, ShowWindow) X(user32, TranslateMessage)        \
  X(user32, UpdateWindow) X(gdi32, GetStockObject) X(gdi32, GetTextExtentPoint32A)   \
  X(gdi32, GetTextMetricsA) X(gdi32, SelectObject) X(comctl32, InitCommonControlsEx)

// The type comes from the header's declaration through ::name, so each pointer has the exact
// signature and calling convention of the function it hides. It is null until load_functions has
// run, and a call before that would go through a null pointer.
#define ARLAN_GUI_POINTER(library, name) decltype(&::name) name = 0;
ARLAN_GUI_FUNCTIONS(ARLAN_GUI_POINTER)
#undef ARLAN_GUI_POINTER

template <class F>
bool resolve(HMODULE library, const char* name, F* out) {
  // A library that did not load arrives as null and is treated like a missing function, so
  // LoadLibraryA needs no check of its own and the error message still names the first function
  // wanted from it.
  FARPROC found = library ? GetProcAddress(library, name) : 0;
  *out = reinterpret_cast<F>(reinterpret_cast<void*>(found));
  return found != 0;
}

// Loads the libraries and every function; false (with the name on standard
// error) when one is missing.
bool load_functions() {
  // The three variables carry the library names used in ARLAN_GUI_FUNCTIONS, because the macro
  // below passes that name to resolve as an expression. The libraries stay loaded, as the pointers
  // need for as long as they are called.
  HMODULE user32 = LoadLibraryA("user32.dll");
  HMODULE gdi32 = LoadLibraryA("gdi32.dll");
  HMODULE comctl32 = LoadLibraryA("comctl32.dll");
// Inside this macro #name gives the text to look up and &name the pointer to fill. The return
// leaves load_functions at the first function not found, with the later pointers still null.
#define ARLAN_GUI_LOAD(library, name)                                             \
  if (!resolve(library, #name, &name)) {                                          \
    std::cerr << "arlan-host: cannot load " #name " from " #library ".dll\n";      \
    return false;                                                                 \
  }
  ARLAN_GUI_FUNCTIONS(ARLAN_GUI_LOAD)
#undef ARLAN_GUI_LOAD
  return true;
}

// How a row is shown: static_control is read-only text that apply skips, and the other three are
// read back by control_value.
enum control_kind { static_control, edit_control, list_control, check_control };

// One row of a page. Its place in page::rows is the model's row number, which show_model and apply
// rely on when they ask for the row's value.
struct row_line {
  // Also the key under which apply sends an edit of this row.
  std::string label;
  control_kind kind;
  HWND value;
  // A drop-down list's entries: the enumeration's, then the shown value when
  // it is none of them (a value past the table shows as its number).
  std::vector<std::string> choices;
  // How many of the choices come from the enumeration. Anything past this count is the extra entry
  // that show_model adds and takes away again; it stays 0 for the other kinds.
  size_t entries;
};

// One tab's panel. Its index in gui_state::pages is the model's tab number and also the tab
// control's item index.
struct page {
  HWND hwnd;
  std::vector<row_line> rows;
};

// Everything the window procedure and the functions below share. It lives on the stack of run, and
// the window and object pointers are borrowed: nothing here releases them.
struct gui_state {
  IObjectWindow* window;
  IObject* object;
  HWND main;
  HWND tabs;
  HWND message_line;
  HFONT font;
  std::vector<page> pages;
  // What run returns once the window is closed: 0 at the start, then the outcome of the latest
  // Apply, 1 if it was refused and 0 if it went through.
  int status;
};

// One window per process: the window procedure finds it here.
gui_state* current = 0;


// Asks twice: the first call, without a buffer, gives the length, and the second fills a buffer
// with one byte more for the terminator. For "yes" that is n = 3, a buffer of 4 bytes, and a
// string cut back to 3.
std::string shown_value(IObjectWindow* window, unsigned int tab, unsigned int row) {
  unsigned int n = corvane::row_text(window, tab, row, 0, 0);
  std::string text(n + 1, '\0');
  corvane::row_text(window, tab, row, &text[0], n + 1);
  text.resize(n);
  return text;
}

// The window's heading as the text mode shows it, without "Window: ".
std::string title_of(IObjectWindow* window) {
  // Renders the whole window as text and keeps the first line; with no line break, find gives npos
  // and substr keeps everything. "Window: Settings" becomes "Settings", and a heading without the
  // prefix stays as it is.
  unsigned int n = corvane::render_window(window, 0, 0);
  std::string text(n + 1, '\0');
  corvane::render_window(window, &text[0], n + 1);
  text.resize(n);
  text = text.substr(0, text.find('\n'));
  const std::string head = "Window: ";
  if (text.compare(0, head.size(), head) == 0) text.erase(0, head.size());
  return text;
}

std::string window_text(HWND control) {
  // The length Windows reports first may be more than the text really has, so the count returned
  // by GetWindowTextA decides the final size.
  int n = GetWindowTextLengthA(control);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(control, &text[0], n + 1);
  text.resize(static_cast<size_t>(n));
  return text;
}

// The value a row's control holds now, in the form edit_row reads; false
// for a list with nothing selected, which leaves the value as it is.
bool control_value(const row_line& row, std::string* out) {
  switch (row.kind) {
    case list_control: {
      // CB_GETCURSEL gives a negative number when nothing is selected, so the sign is tested
      // before the cast to size_t. The index fits row.choices because the list box and the vector
      // are filled and trimmed together.
      LRESULT at = SendMessageA(row.value, CB_GETCURSEL, 0, 0);
      if (at < 0 || static_cast<size_t>(at) >= row.choices.size()) return false;
      *out = row.choices[static_cast<size_t>(at)];
      return true;
    }
    case check_control:
      *out = SendMessageA(row.value, BM_GETCHECK, 0, 0) == BST_CHECKED ? "yes" : "no";
      return true;
    default:
      *out = window_text(row.value);
      return true;
  }
}

// Shows the model's values in every control, dropping unapplied input.
void show_model(gui_state& s) {
  for (size_t t = 0; t < s.pages.size(); ++t) {
    for (size_t r = 0; r < s.pages[t].rows.size(); ++r) {
      row_line& row = s.pages[t].rows[r];
      std::string value =
          shown_value(s.window, static_cast<unsigned int>(t), static_cast<unsigned int>(r));
      switch (row.kind) {
        case list_control: {
          // Drops the extra entry of an earlier call before looking for the new value, so that at
          // most one is ever present. After pop_back the new size is the index of the entry just
          // removed: with 3 entries and 1 extra, the size falls from 4 to 3 and list item 3 is
          // deleted.
          while (row.choices.size() > row.entries) {
            row.choices.pop_back();
            SendMessageA(row.value, CB_DELETESTRING, row.choices.size(), 0);
          }
          size_t at = 0;
          while (at < row.choices.size() && row.choices[at] != value) ++at;
          // The value is not in the list, so it is appended to both the vector and the list box,
          // where at already points to it. With 3 entries and the value "7", at is 3 and the new
          // item gets index 3.
          if (at == row.choices.size()) {
            row.choices.push_back(value);
            SendMessageA(row.value, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value.c_str()));
          }
          SendMessageA(row.value, CB_SETCURSEL, at, 0);
          break;
        }
        case check_control:
          SendMessageA(row.value, BM_SETCHECK, value == "yes" ? BST_CHECKED : BST_UNCHECKED, 0);
          break;
        default:
          SetWindowTextA(row.value, value.c_str());
          break;
      }
    }
  }
}

// Sends every changed value through corvane::edit_rows, as --set does: all
// of them or none.
void apply(gui_state& s) {
  // Both vectors are filled completely before any pointer into them is taken: edits holds c_str()
  // pointers, which a later push_back could leave dangling. The three run in parallel, so one
  // index serves all of them.
  std::vector<std::string> labels, values;
  for (size_t t = 0; t < s.pages.size(); ++t) {
    for (size_t r = 0; r < s.pages[t].rows.size(); ++r) {
      const row_line& row = s.pages[t].rows[r];
      if (row.kind == static_control) continue;
      std::string now;
      if (!control_value(row, &now)) continue;
      // Only rows whose control differs from the model's own text are sent. This also keeps the
      // extra list entry from going out as an edit, since it is equal to the shown value until the
      // user picks another.
      if (now == shown_value(s.window, static_cast<unsigned int>(t), static_cast<unsigned int>(r)))
        continue;
      labels.push_back(row.label);
      values.push_back(now);
    }
  }
  std::vector<corvane::row_edit> edits;
  for (size_t e = 0; e < labels.size(); ++e) edits.push_back({labels[e].c_str(), values[e].c_str()});
  unsigned int refused = 0;
  const corvane::edit_result result = corvane::edit_rows(
      s.window, edits.data(), static_cast<unsigned int>(edits.size()), &refused);
  if (result != corvane::edit_done) {
    // The index in refused counts the edits that were sent, not the rows of the window, so it
    // selects from labels and values. The controls keep what the user entered, because show_model
    // is not called on this path.
    std::string reason = "Cannot set \"" + labels[refused] + "\" to \"" + values[refused] +
                         "\": " + corvane::edit_result_text(result) + "; nothing changed.";
    SetWindowTextA(s.message_line, reason.c_str());
    s.status = 1;
    return;
  }
  const size_t changes = edits.size();
  zm::message reply;
  // Packed only after the edits have gone through, so the reply carries the new values.
  corvane::pack(s.object, reply, false);
  // Terminal-safe, as after --set: the reply's texts came from the router.
  string_buffer dump;
  ostream out(&dump);
  zm::dump_terminal_safe(reply, out, string(""));
  std::cout << "Message sent back to the router:\n" << dump.text;
  std::cout.flush();
  s.status = 0;
  // Reads the values back from the model, so the controls show them as the model writes them,
  // which need not be how they were typed. The next Apply then compares against the same text.
  show_model(s);
  std::string done = "Applied " + std::to_string(changes) +
                     (changes == 1 ? " change" : " changes") +
                     "; the reply went to standard output.";
  SetWindowTextA(s.message_line, done.c_str());
}

// Shows one page and hides the rest. An index that matches no page, such as the -1 the tab control
// gives when nothing is selected, hides them all.
void select_page(gui_state& s, int selected) {
  for (size_t t = 0; t < s.pages.size(); ++t)
    ShowWindow(s.pages[t].hwnd, static_cast<int>(t) == selected ? SW_SHOW : SW_HIDE);
}

// Handles the main window's messages, and runs on the same thread inside calls such as
// CreateWindowExA and DestroyWindow as well as from the loop in run. The state can therefore be
// only partly filled in, or absent, when a message arrives.
LRESULT CALLBACK main_procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  gui_state* s = current;
  switch (message) {
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(l);
      if (s && header && header->hwndFrom == s->tabs && header->code == TCN_SELCHANGE) {
        select_page(*s, static_cast<int>(SendMessageA(s->tabs, TCM_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    }
    case WM_COMMAND:
      // BN_CLICKED is 0, the same high word that a command from the keyboard carries, so such
      // commands pass this test too and are told apart by their id alone.
      if (s && HIWORD(w) == BN_CLICKED) {
        switch (LOWORD(w)) {
          case apply_id: apply(*s); return 0;
          case reset_id:
            show_model(*s);
            SetWindowTextA(s->message_line, "");
            return 0;
          // Posted rather than sent, so the window is destroyed by a later turn of the message
          // loop and not while its own button is still handling the click.
          case close_id: PostMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
        }
      }
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Ends the loop in run. The 0 given here is not used as the exit status; run returns
      // gui_state::status.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, message, w, l);
}

// Registers the class of the main window and that of the pages. The names stay registered, and a
// name can be registered only once, so this succeeds once per process.
bool register_classes(HINSTANCE instance) {
  WNDCLASSA main_class;
  ZeroMemory(&main_class, sizeof main_class);
  main_class.lpfnWndProc = main_procedure;
  main_class.hInstance = instance;
  main_class.hCursor = LoadCursor(0, IDC_ARROW);
  main_class.hIcon = LoadIcon(0, IDI_APPLICATION);
  // Windows takes a system colour number plus one in place of a brush handle, which also means
  // there is no brush to free.
  main_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  main_class.lpszClassName = window_class;
  WNDCLASSA page;
  ZeroMemory(&page, sizeof page);
  // Pages have no behaviour of their own: notices from the controls on them end in the default
  // procedure, and input is read only when Apply asks for it. The pointer's value is copied here,
  // so load_functions must have run before.
  page.lpfnWndProc = DefWindowProcA;
  page.hInstance = instance;
  page.hCursor = LoadCursor(0, IDC_ARROW);
  page.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  page.lpszClassName = page_class;
  return RegisterClassA(&main_class) && RegisterClassA(&page);
}

// Creates a visible child control with the given font at a provisional size of 10 by 10; callers
// place it with MoveWindow. For a child window the menu argument carries the control's id. Returns
// null on failure.
HWND child(const char* class_name, const char* text, DWORD style, HWND parent, int id,
           HFONT font, DWORD extended = 0) {
  HWND hwnd = CreateWindowExA(extended, class_name, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10,
                              10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleA(0), 0);
  if (hwnd) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return hwnd;
}

int text_width(HDC dc, const std::string& text) {
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Builds every control of the window from the model.
bool build(gui_state& s) {
  HINSTANCE instance = GetModuleHandleA(0);
  corvane::window_info info;
  if (!corvane::describe_window(s.window, &info)) return false;

  // The size is provisional too. The real one depends on text widths, which need this window's
  // device context, so it is set at the end of build.
  s.main = CreateWindowExA(WS_EX_CONTROLPARENT, window_class, title_of(s.window).c_str(),
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                           CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, 0, 0, instance, 0);
  if (!s.main) return false;
  s.tabs = child(WC_TABCONTROLA, "", WS_CLIPSIBLINGS | WS_TABSTOP, s.main, tab_control_id, s.font);

  HDC dc = GetDC(s.main);
  // Text is measured with the font selected in the device context, so the controls' own font has
  // to be put in first; the old one goes back before the context is released.
  HGDIOBJ old_font = SelectObject(dc, s.font);
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  // With a font 13 pixels high, line is 21 and step is 27.
  const int line = metrics.tmHeight + 8;  // one control's height
  const int step = line + 6;              // from one row to the next
  int label_width = 0;
  int note_width = text_width(dc, "(no rows)");
  // Starts at 1 so that a window whose tabs are all empty still has room for the "(no rows)" text.
  unsigned int most_rows = 1;

  // First pass: adds the tabs and finds the widest label, the widest note and the longest page.
  // All pages share one size and one set of columns, so nothing can be placed until every row has
  // been measured.
  for (unsigned int t = 0; t < info.tabs; ++t) {
    corvane::tab_info tab;
    if (!corvane::window_tab(s.window, t, &tab)) return false;
    std::string title = tab.title;
    TCITEMA item;
    ZeroMemory(&item, sizeof item);
    item.mask = TCIF_TEXT;
    item.pszText = &title[0];
    SendMessageA(s.tabs, TCM_INSERTITEMA, t, reinterpret_cast<LPARAM>(&item));
    if (tab.rows > most_rows) most_rows = tab.rows;
    for (unsigned int r = 0; r < tab.rows; ++r) {
      corvane::row_info row;
      if (!corvane::window_row(s.window, t, r, &row)) return false;
      label_width = std::max(label_width, text_width(dc, row.label));
      if (row.note[0]) note_width = std::max(note_width, text_width(dc, std::string("(") + row.note + ")"));
    }
  }
  SelectObject(dc, old_font);
  ReleaseDC(s.main, dc);

  const int margin = 8;
  const int pad = 12;
  const int value_width = 200;
  const int page_width = pad + label_width + pad + value_width + pad + note_width + pad;
  // Three rows with a step of 27 give 12 + 81 + 12 = 105.
  const int page_height = pad + static_cast<int>(most_rows) * step + pad;
  RECT around = {0, 0, page_width, page_height};
  // With TRUE the message turns the wanted page area into the size of the whole tab control. It
  // comes after the tabs are inserted, because the strip they occupy counts in the result.
  SendMessageA(s.tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&around));
  const int tabs_width = around.right - around.left;
  const int tabs_height = around.bottom - around.top;
  MoveWindow(s.tabs, margin, margin, tabs_width, tabs_height, FALSE);
  // The adjusted rectangle starts left of and above 0, so subtracting its corner moves the page
  // inside the control. If left becomes -4, page_x is 8 + 4 = 12.
  const int page_x = margin - around.left;
  const int page_y = margin - around.top;

  for (unsigned int t = 0; t < info.tabs; ++t) {
    corvane::tab_info tab;
    corvane::window_tab(s.window, t, &tab);
    page p;
    // Created without WS_VISIBLE, so pages stay hidden until select_page shows one.
    // WS_EX_CONTROLPARENT lets the Tab key go into the page's controls.
    p.hwnd = CreateWindowExA(WS_EX_CONTROLPARENT, page_class, tab.title, WS_CHILD, page_x,
                             page_y, page_width, page_height, s.main,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(page_id(t))),
                             instance, 0);
    if (!p.hwnd) return false;
    // The page and the tab control are siblings that overlap. The page has to lie on top, and
    // WS_CLIPSIBLINGS on the tab control keeps it from painting over the page.
    SetWindowPos(p.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (tab.rows == 0) {
      HWND none = child("STATIC", "(no rows)", SS_LEFT, p.hwnd, placeholder_id, s.font);
      MoveWindow(none, pad, pad + 4, note_width + pad, line - 4, FALSE);
    }
    for (unsigned int r = 0; r < tab.rows; ++r) {
      corvane::row_info info_row;
      corvane::window_row(s.window, t, r, &info_row);
      row_line row;
      row.label = info_row.label;
      row.entries = 0;
      // The control follows how the row takes edits; an enumeration the
      // view could not keep has no entries to list.
      switch (info_row.input) {
        case corvane::row_input::none: row.kind = static_control; break;
        case corvane::row_input::choice:
          row.kind = info_row.names ? list_control : static_control;
          break;
        case corvane::row_input::flag: row.kind = check_control; break;
        case corvane::row_input::text: row.kind = edit_control; break;
      }
      // Row 2 with a step of 27 starts at 12 + 54 = 66.
      const int y = pad + static_cast<int>(r) * step;
      const int value_x = pad + label_width + pad;
      HWND label = child("STATIC", row.label.c_str(), SS_LEFT, p.hwnd, row_id(r, label_part), s.font);
      MoveWindow(label, pad, y + 4, label_width + 4, line - 4, FALSE);
      switch (row.kind) {
        case list_control:
          row.value = child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, p.hwnd,
                            row_id(r, value_part), s.font);
          // The entries go into the vector and the list box in the same order, and the list box
          // does not sort, so a selection index means the same in both.
          for (unsigned int e = 0; e < corvane::enum_size(info_row.names); ++e) {
            row.choices.push_back(corvane::enum_entry(info_row.names, e));
            SendMessageA(row.value, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(row.choices.back().c_str()));
          }
          row.entries = row.choices.size();
          // For a drop-down list the height includes the opened list, here twelve lines below the
          // closed control; with the height of one line the list would have no room to open.
          MoveWindow(row.value, value_x, y, value_width, line + 12 * line, FALSE);
          break;
        case check_control:
          row.value = child("BUTTON", "", BS_AUTOCHECKBOX | WS_TABSTOP, p.hwnd,
                            row_id(r, value_part), s.font);
          MoveWindow(row.value, value_x, y, value_width, line, FALSE);
          break;
        case edit_control:
          row.value = child("EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, p.hwnd,
                            row_id(r, value_part), s.font, WS_EX_CLIENTEDGE);
          MoveWindow(row.value, value_x, y, value_width, line, FALSE);
          break;
        case static_control:
          // SS_NOPREFIX shows an ampersand in the value as it is instead of underlining the next
          // letter.
          row.value = child("STATIC", "", SS_LEFT | SS_NOPREFIX, p.hwnd, row_id(r, value_part),
                            s.font);
          MoveWindow(row.value, value_x + 2, y + 4, value_width, line - 4, FALSE);
          break;
      }
      if (!row.value) return false;
      if (info_row.note[0]) {
        std::string note = std::string("(") + info_row.note + ")";
        HWND shown = child("STATIC", note.c_str(), SS_LEFT | SS_NOPREFIX, p.hwnd,
                           row_id(r, note_part), s.font);
        MoveWindow(shown, value_x + value_width + pad, y + 4, note_width + 4, line - 4, FALSE);
      }
      // Added for every row, read-only ones included, so that the index stays equal to the model's
      // row number.
      p.rows.push_back(row);
    }
    s.pages.push_back(p);
  }

  // Below the tabs: the message line, then Apply, Reset and Close.
  const int width = margin + tabs_width + margin;
  int y = margin + tabs_height + margin;
  s.message_line = child("STATIC", "", SS_LEFT | SS_NOPREFIX, s.main, message_line_id, s.font);
  MoveWindow(s.message_line, margin, y, tabs_width, line - 4, FALSE);
  y += line;
  const int button_width = 80;
  const struct {
    int id;
    const char* text;
    DWORD style;
  } buttons[] = {{apply_id, "&Apply", BS_DEFPUSHBUTTON},
                 {reset_id, "&Reset", BS_PUSHBUTTON},
                 {close_id, "&Close", BS_PUSHBUTTON}};
  // The three buttons end at the right margin. With a width of 500, x starts at 500 - 8 - 240 - 12
  // = 240, the buttons stand at 240, 326 and 412, and the last one ends at 492.
  int x = width - margin - 3 * button_width - 2 * 6;
  for (const auto& b : buttons) {
    HWND button = child("BUTTON", b.text, b.style | WS_TABSTOP, s.main, b.id, s.font);
    MoveWindow(button, x, y, button_width, line + 2, FALSE);
    x += button_width + 6;
  }
  RECT client = {0, 0, width, y + line + 2 + margin};
  // Grows the client area by the frame and the title bar, so the style flags must match those the
  // window was created with. The corner moves to negative values, which is why the size is taken
  // as a difference.
  AdjustWindowRectEx(&client, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE,
                     WS_EX_CONTROLPARENT);
  SetWindowPos(s.main, 0, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER);
  // The controls were created without values; this first call fills them, and it needs all the
  // pages in place.
  show_model(s);
  select_page(s, 0);
  return true;
}

}  // namespace

int run(IObjectWindow* window, IObject* object) {
  // Has to come first: every window function used below is one of the pointers it fills.
  if (!load_functions()) return 1;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (!register_classes(GetModuleHandleA(0))) {
    std::cerr << "arlan-host: cannot register the window classes\n";
    return 1;
  }
  gui_state s;
  s.window = window;
  s.object = object;
  s.main = s.tabs = s.message_line = 0;
  // A stock font belongs to the system and is not deleted.
  s.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  s.status = 0;
  // Set before build, because creating the main window already calls main_procedure.
  current = &s;
  if (!build(s)) {
    std::cerr << "arlan-host: cannot create the window (is there a display?)\n";
    // Destroying the main window takes the controls created on it along. The state is still
    // reachable while the messages this causes are handled.
    if (s.main) DestroyWindow(s.main);
    current = 0;
    return 1;
  }
  ShowWindow(s.main, SW_SHOWNORMAL);
  UpdateWindow(s.main);
  SetForegroundWindow(s.main);
  MSG message;
  // GetMessageA gives 0 for the quit message and -1 for an error, and the comparison ends the loop
  // on both.
  while (GetMessageA(&message, 0, 0, 0) > 0) {
    // IsDialogMessageA handles the Tab key and the buttons' shortcuts, and a message it has taken
    // must not be dispatched again. IsWindow covers the messages still queued after the window is
    // destroyed.
    if (IsWindow(s.main) && IsDialogMessageA(s.main, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The state is a local variable, so the global pointer must not outlive this call.
  current = 0;
  return s.status;
}

}  // namespace arlan_gui

#endif  // _WIN32
