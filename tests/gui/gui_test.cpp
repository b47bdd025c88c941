// arlan-host --gui driven from outside, as an automation tool would: the
// test starts arlan-host.exe from beside itself, finds its window and
// controls through the Win32 API, reads and changes them with window
// messages, presses Apply, Reset and Close, and compares what it sees with
// what the text mode prints for the same message and edits. Each tab is
// saved as a PNG screenshot in the build folder (gui-screenshots/).
//
// It needs a display (scripts/gui-test.sh runs it under Xvfb and Wine), so it
// is not part of the CTest suite.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "message/message.h"
#include "tests/gui/png.h"
#include "tools/arlan-host/gui.h"

namespace {

using namespace arlan_gui;

// How long the window may take to appear, and any one message to be handled.
const DWORD start_timeout_ms = 30000;
const UINT message_timeout_ms = 10000;

std::string bin_folder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(0, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/") + 1);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// A started arlan-host.exe with its output and errors in files.
class host_process {
 public:
  explicit host_process(const std::vector<std::string>& args, const std::string& name) {
    out_path_ = bin_folder() + name + ".out";
    err_path_ = bin_folder() + name + ".err";
    std::string command = "\"" + bin_folder() + "arlan-host.exe\"";
    for (const std::string& a : args) command += " \"" + a + "\"";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
    HANDLE out = CreateFileA(out_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    HANDLE err = CreateFileA(err_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    ZeroMemory(&process_, sizeof process_);
    started_ = CreateProcessA(0, line.data(), 0, 0, TRUE, 0, 0, 0, &startup, &process_) != 0;
    CloseHandle(out);
    CloseHandle(err);
  }

  ~host_process() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  bool started() const { return started_; }
  HANDLE handle() const { return process_.hProcess; }
  DWORD id() const { return process_.dwProcessId; }

  // The exit code, or -1 when it has not ended within the time.
  int wait(DWORD ms) {
    if (WaitForSingleObject(process_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
  }

  std::string out() const { return slurp(out_path_); }
  std::string err() const { return slurp(err_path_); }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_;
  std::string out_path_, err_path_;
};

struct text_run {
  int code;
  std::string out, err;
};

text_run run_text_mode(const std::vector<std::string>& args) {
  host_process p(args, "gui_test_text");
  text_run r = {-1, "", ""};
  if (!p.started()) return r;
  r.code = p.wait(60000);
  r.out = p.out();
  r.err = p.err();
  return r;
}

// From "Message sent back to the router:" to the end.
std::string reply_part(const std::string& out) {
  size_t at = out.find("Message sent back to the router:\n");
  return at == std::string::npos ? std::string() : out.substr(at);
}

// Sends through the ANSI or the wide SendMessageTimeout (the two have one
// signature); a message the window does not answer in time fails the test.
LRESULT send_through(decltype(&SendMessageTimeoutA) send_timeout, HWND hwnd, UINT message,
                     WPARAM w, LPARAM l) {
  DWORD_PTR result = 0;
  if (!send_timeout(hwnd, message, w, l, SMTO_ABORTIFHUNG, message_timeout_ms, &result)) {
    ADD_FAILURE() << "message " << message << " was not handled in time";
    return 0;
  }
  return static_cast<LRESULT>(result);
}

LRESULT send(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return send_through(SendMessageTimeoutA, hwnd, message, w, l);
}

LRESULT send_wide(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return send_through(SendMessageTimeoutW, hwnd, message, w, l);
}

// Texts are read as UTF-16, which Wine carries between processes for every
// text message (its ANSI forms of CB_GETLBTEXT come back wide), and written
// back in the ANSI code page the program uses.
std::string narrow(const wchar_t* text, LRESULT n) {
  if (n <= 0) return std::string();
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(n), 0, 0, 0, 0);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(n), &out[0], bytes, 0, 0);
  return out;
}

std::string text_of(HWND hwnd) {
  wchar_t text[1024];
  LRESULT n = send_wide(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return narrow(text, n);
}

std::string class_of(HWND hwnd) {
  char name[64];
  int n = GetClassNameA(hwnd, name, sizeof name);
  return std::string(name, static_cast<size_t>(n));
}

BOOL CALLBACK collect_child(HWND hwnd, LPARAM into) {
  reinterpret_cast<std::vector<HWND>*>(into)->push_back(hwnd);
  return TRUE;
}

// The direct children of a window, by control id.
std::map<int, HWND> children_of(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, collect_child, reinterpret_cast<LPARAM>(&all));
  std::map<int, HWND> by_id;
  for (HWND hwnd : all) {
    if (GetParent(hwnd) == parent) by_id[GetDlgCtrlID(hwnd)] = hwnd;
  }
  return by_id;
}

// Memory inside the program under test, for the messages whose pointers
// Windows does not carry between processes (the tab control's).
class remote_block {
 public:
  remote_block(HANDLE process, size_t size) : process_(process) {
    at_ = static_cast<char*>(
        VirtualAllocEx(process, 0, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~remote_block() {
    if (at_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
  }
  char* at() const { return at_; }
  bool put(size_t offset, const void* data, size_t n) {
    SIZE_T done = 0;
    return WriteProcessMemory(process_, at_ + offset, data, n, &done) && done == n;
  }
  bool get(size_t offset, void* data, size_t n) {
    SIZE_T done = 0;
    return ReadProcessMemory(process_, at_ + offset, data, n, &done) && done == n;
  }

 private:
  HANDLE process_;
  char* at_;
};

// What a row shows and with which control.
struct shown_row {
  std::string label;
  std::string control;  // class name of the value control
  std::string value;
  std::string note;     // "(hex)", or empty
  std::vector<std::string> choices;  // a drop-down list's entries
};

struct shown_tab {
  std::string title;
  bool placeholder;  // shows "(no rows)"
  std::vector<shown_row> rows;
};

// The value of a control as the text mode writes it.
std::string value_of(HWND control, std::vector<std::string>* choices) {
  std::string kind = class_of(control);
  if (kind == "ComboBox") {
    LRESULT count = send(control, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t entry[256];
      if (send_wide(control, CB_GETLBTEXTLEN, i, 0) >= 256) {
        ADD_FAILURE() << "entry " << i << " too long";
        break;
      }
      LRESULT n = send_wide(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
      choices->push_back(narrow(entry, n));
    }
    LRESULT at = send(control, CB_GETCURSEL, 0, 0);
    return at >= 0 && at < count ? (*choices)[static_cast<size_t>(at)] : "(nothing selected)";
  }
  if (kind == "Button") return send(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "yes" : "no";
  return text_of(control);
}

class GuiTest : public ::testing::Test {
 protected:
  // The arguments of arlan-host besides --gui.
  virtual std::vector<std::string> arguments() { return {}; }

  void SetUp() override { start(arguments()); }

  void start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--gui"};
    all.insert(all.end(), args.begin(), args.end());
    host_.reset(new host_process(all, "gui_test_gui"));
    ASSERT_TRUE(host_->started()) << "cannot start arlan-host.exe";
    const DWORD began = GetTickCount();
    while (GetTickCount() - began < start_timeout_ms) {
      HWND found = 0;
      while ((found = FindWindowExA(0, found, window_class, 0)) != 0) {
        DWORD pid = 0;
        GetWindowThreadProcessId(found, &pid);
        if (pid == host_->id() && IsWindowVisible(found)) main_ = found;
      }
      if (main_) break;
      ASSERT_EQ(host_->wait(0), -1) << "arlan-host ended before showing its window: "
                                    << host_->err();
      Sleep(50);
    }
    ASSERT_NE(main_, nullptr) << "no window of class " << window_class << " within "
                              << start_timeout_ms << " ms";
    WaitForInputIdle(host_->handle(), 5000);
    std::map<int, HWND> top = children_of(main_);
    tabs_ = top[tab_control_id];
    ASSERT_NE(tabs_, nullptr);
    ASSERT_EQ(class_of(tabs_), WC_TABCONTROLA);
    for (int id : {apply_id, reset_id, close_id, message_line_id}) {
      ASSERT_NE(top[id], nullptr) << "control " << id;
    }
    LRESULT count = send(tabs_, TCM_GETITEMCOUNT, 0, 0);
    for (int t = 0; t < count; ++t) {
      ASSERT_NE(top[page_id(t)], nullptr) << "page of tab " << t;
      pages_.push_back(top[page_id(t)]);
    }
  }

  void TearDown() override {
    if (host_ && host_->wait(0) == -1 && main_) PostMessageA(main_, WM_CLOSE, 0, 0);
    if (host_) host_->wait(10000);
    host_.reset();
  }

  HWND control(int tab, int id) { return GetDlgItem(pages_.at(static_cast<size_t>(tab)), id); }
  HWND top_control(int id) { return GetDlgItem(main_, id); }

  // The tab's title as the tab control holds it (TCM_GETITEM through memory
  // of the program under test).
  std::string tab_title(int tab) {
    remote_block block(host_->handle(), 4096);
    if (!block.at()) return "(no memory in arlan-host)";
    TCITEMA item;
    ZeroMemory(&item, sizeof item);
    item.mask = TCIF_TEXT;
    item.pszText = block.at() + 1024;
    item.cchTextMax = 256;
    char zero[256] = {0};
    block.put(0, &item, sizeof item);
    block.put(1024, zero, sizeof zero);
    if (!send(tabs_, TCM_GETITEMA, tab, reinterpret_cast<LPARAM>(block.at()))) return "(none)";
    char title[256];
    block.get(1024, title, sizeof title);
    title[255] = 0;
    return title;
  }

  // Selects a tab as a click would: TCM_SETCURFOCUS makes the tab control
  // select it and send its TCN_SELCHANGING and TCN_SELCHANGE notifications
  // to the window. (A WM_NOTIFY sent from here would not reach it: Windows
  // does not carry that message between processes.)
  void select_tab(int tab) {
    send(tabs_, TCM_SETCURFOCUS, tab, 0);
    ASSERT_EQ(send(tabs_, TCM_GETCURSEL, 0, 0), tab);
    for (size_t p = 0; p < pages_.size(); ++p) {
      EXPECT_EQ(IsWindowVisible(pages_[p]) != 0, static_cast<int>(p) == tab)
          << "page " << p << " with tab " << tab << " selected";
    }
  }

  // Everything the selected tab's page shows, row by row.
  shown_tab read_tab(int tab) {
    shown_tab shown;
    shown.title = tab_title(tab);
    HWND page = pages_.at(static_cast<size_t>(tab));
    std::map<int, HWND> controls = children_of(page);
    shown.placeholder = controls.count(placeholder_id) != 0;
    if (shown.placeholder) {
      EXPECT_EQ(text_of(controls[placeholder_id]), "(no rows)");
      controls.erase(placeholder_id);
    }
    for (int r = 0; controls.count(row_id(r, label_part)); ++r) {
      shown_row row;
      row.label = text_of(controls[row_id(r, label_part)]);
      HWND value = controls[row_id(r, value_part)];
      EXPECT_NE(value, nullptr) << row.label;
      if (value) {
        row.control = class_of(value);
        row.value = value_of(value, &row.choices);
      }
      if (controls.count(row_id(r, note_part))) row.note = text_of(controls[row_id(r, note_part)]);
      for (int part : {label_part, value_part, note_part}) controls.erase(row_id(r, part));
      shown.rows.push_back(row);
    }
    EXPECT_TRUE(controls.empty()) << "tab " << tab << " has controls of no row";
    return shown;
  }

  std::vector<shown_tab> read_window() {
    std::vector<shown_tab> all;
    for (size_t t = 0; t < pages_.size(); ++t) {
      select_tab(static_cast<int>(t));
      all.push_back(read_tab(static_cast<int>(t)));
    }
    return all;
  }

  // The window as the text mode renders it, built from what it shows.
  std::string as_text(const std::vector<shown_tab>& tabs) {
    size_t width = 0;
    for (const shown_tab& t : tabs)
      for (const shown_row& r : t.rows) width = std::max(width, r.label.size());
    std::string text = "Window: " + text_of(main_) + "\n";
    for (const shown_tab& t : tabs) {
      text += "[" + t.title + "]\n";
      if (t.placeholder) text += "  (no rows)\n";
      for (const shown_row& r : t.rows) {
        text += "  " + r.label + std::string(width + 2 - r.label.size(), ' ') + r.value;
        if (!r.note.empty()) text += "  " + r.note;
        text += "\n";
      }
    }
    return text;
  }

  // The row's value control on tab `tab` found by its label.
  HWND value_control(int tab, const std::string& label) {
    for (int r = 0; control(tab, row_id(r, label_part)); ++r) {
      if (text_of(control(tab, row_id(r, label_part))) == label)
        return control(tab, row_id(r, value_part));
    }
    ADD_FAILURE() << "no row " << label << " on tab " << tab;
    return 0;
  }

  void type(int tab, const std::string& label, const std::string& text) {
    HWND edit = value_control(tab, label);
    ASSERT_EQ(class_of(edit), "Edit") << label;
    send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }

  void choose(int tab, const std::string& label, const std::string& entry) {
    HWND list = value_control(tab, label);
    ASSERT_EQ(class_of(list), "ComboBox") << label;
    std::vector<std::string> choices;
    value_of(list, &choices);
    auto at = std::find(choices.begin(), choices.end(), entry);
    ASSERT_NE(at, choices.end()) << entry;
    send(list, CB_SETCURSEL, at - choices.begin(), 0);
  }

  void press(int id) { send(top_control(id), BM_CLICK, 0, 0); }

  std::string message_line() { return text_of(top_control(message_line_id)); }

  // True while the window or one of its controls still has to be painted.
  bool painting() {
    std::vector<HWND> all = {main_};
    EnumChildWindows(main_, collect_child, reinterpret_cast<LPARAM>(&all));
    for (HWND hwnd : all) {
      if (IsWindowVisible(hwnd) && GetUpdateRect(hwnd, 0, FALSE)) return true;
    }
    return false;
  }

  // The pixels of the window's rectangle on screen, as 32-bit BGRA rows.
  bool capture(const RECT& box, std::vector<unsigned char>* bgra) {
    int width = box.right - box.left, height = box.bottom - box.top;
    HDC screen = GetDC(0);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BOOL copied = BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bgra->assign(static_cast<size_t>(width) * height * 4, 0);
    int rows = GetDIBits(memory, bitmap, 0, height, bgra->data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(0, screen);
    return copied && rows == height;
  }

  // Saves the window as it is on screen as a PNG, once it is drawn: no
  // control waits to be painted and two captures in a row are the same (the
  // program draws into its window and Wine copies that to the display a
  // moment later). Both waits are bounded.
  void screenshot(const std::string& name) {
    RECT box;
    ASSERT_TRUE(GetWindowRect(main_, &box));
    const int width = box.right - box.left, height = box.bottom - box.top;
    RedrawWindow(main_, 0, 0, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    const DWORD began = GetTickCount();
    const DWORD bound_ms = 5000;
    while (painting() && GetTickCount() - began < bound_ms) Sleep(20);
    ASSERT_FALSE(painting()) << "the window was not painted within " << bound_ms << " ms";
    std::vector<unsigned char> bgra, again;
    ASSERT_TRUE(capture(box, &bgra)) << "cannot copy the screen";
    bool stable = false;
    while (!stable && GetTickCount() - began < bound_ms) {
      Sleep(50);
      ASSERT_TRUE(capture(box, &again)) << "cannot copy the screen";
      stable = again == bgra;
      bgra.swap(again);
    }
    ASSERT_TRUE(stable) << "the window on screen kept changing for " << bound_ms << " ms";
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < bgra.size(); i += 4) {
      rgb.push_back(bgra[i + 2]);
      rgb.push_back(bgra[i + 1]);
      rgb.push_back(bgra[i]);
    }
    // A capture of one colour only would mean nothing was drawn.
    EXPECT_NE(std::count(rgb.begin(), rgb.end(), rgb[0]), static_cast<long>(rgb.size()));
    std::string folder = bin_folder() + "..\\gui-screenshots\\";
    CreateDirectoryA(folder.c_str(), 0);
    ASSERT_TRUE(png::write(folder + name + ".png", static_cast<unsigned int>(width),
                           static_cast<unsigned int>(height), rgb))
        << folder + name;
  }

  std::unique_ptr<host_process> host_;
  HWND main_ = 0;
  HWND tabs_ = 0;
  std::vector<HWND> pages_;
};

TEST_F(GuiTest, ShowsEveryTabAndRowOfTheTextModeWithTheControlOfItsKind) {
  text_run text = run_text_mode({});
  ASSERT_EQ(text.code, 0) << text.err;
  size_t window_at = text.out.find("Window: ");
  ASSERT_NE(window_at, std::string::npos) << text.out;

  std::vector<shown_tab> tabs = read_window();
  EXPECT_EQ(as_text(tabs), text.out.substr(window_at));

  // Each row's view gives its control: lists for enumerations, a check box
  // for the flag, edit boxes for numbers and texts, static texts for the
  // read-only rows.
  const struct {
    const char* label;
    const char* control;
  } kinds[] = {
      {"MAC Address", "Static"}, {"ARP", "ComboBox"},      {"Frequency", "ComboBox"},
      {"Bitrate", "ComboBox"},   {"TMA Mode", "Button"},   {"Card Name", "Edit"},
      {"SID", "Edit"},           {"Registered", "Static"}, {"Access Point", "Static"},
      {"Backbone", "Static"},
  };
  std::map<std::string, const shown_row*> by_label;
  for (const shown_tab& t : tabs)
    for (const shown_row& r : t.rows) by_label[r.label] = &r;
  EXPECT_EQ(by_label.size(), sizeof kinds / sizeof kinds[0]);
  for (const auto& k : kinds) {
    ASSERT_TRUE(by_label.count(k.label)) << k.label;
    EXPECT_EQ(by_label[k.label]->control, k.control) << k.label;
  }
  // The lists offer the enumerations' entries, in order, and nothing else.
  const std::vector<std::string> frequencies = {"",         "2412 MHz", "2427 MHz",
                                                "2442 MHz", "2457 MHz", "2465 MHz"};
  const std::vector<std::string> bitrates = {"", "354 kbps", "500 kbps", "1 Mbps", "2 Mbps"};
  const std::vector<std::string> arps = {"enabled", "disabled", "proxy-arp", "reply-only"};
  EXPECT_EQ(by_label["Frequency"]->choices, frequencies);
  EXPECT_EQ(by_label["Bitrate"]->choices, bitrates);
  EXPECT_EQ(by_label["ARP"]->choices, arps);
  // A user can only pick from them, and the flag toggles by itself.
  HWND list = value_control(1, "Frequency");
  EXPECT_EQ(GetWindowLongA(list, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  HWND check = value_control(1, "TMA Mode");
  EXPECT_EQ(GetWindowLongA(check, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);

  for (size_t t = 0; t < tabs.size(); ++t) {
    select_tab(static_cast<int>(t));
    screenshot("arlan-host-gui-" + std::to_string(t + 1) + "-" + tabs[t].title);
  }
}

TEST_F(GuiTest, ApplyPrintsTheReplyThatSetGivesForTheSameEdits) {
  text_run set = run_text_mode({"--set", "Frequency=2457 MHz", "--set", "SID=0xC0DE"});
  ASSERT_EQ(set.code, 0) << set.err;
  std::string expected = reply_part(set.out);
  ASSERT_NE(expected, "") << set.out;

  select_tab(1);
  choose(1, "Frequency", "2457 MHz");
  type(1, "SID", "0xC0DE");
  press(apply_id);
  EXPECT_EQ(host_->out(), expected);
  EXPECT_EQ(message_line(), "Applied 2 changes; the reply went to standard output.");
  // The window now shows the values as the model holds them.
  std::vector<std::string> ignored;
  EXPECT_EQ(value_of(value_control(1, "SID"), &ignored), "C0DE");
  EXPECT_EQ(value_of(value_control(1, "Frequency"), &ignored), "2457 MHz");

  // A second Apply without changes sends the same reply again; so does one
  // with nothing selected in a list (the frequency's first entry is the
  // empty text, which would be value 0).
  press(apply_id);
  EXPECT_EQ(host_->out(), expected + expected);
  send(value_control(1, "Frequency"), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  press(apply_id);
  EXPECT_EQ(host_->out(), expected + expected + expected);
  EXPECT_EQ(message_line(), "Applied 0 changes; the reply went to standard output.");

  press(close_id);
  EXPECT_EQ(host_->wait(10000), 0) << "Close after an accepted Apply";
  EXPECT_EQ(host_->err(), "");
}

TEST_F(GuiTest, RefusedEditShowsTheReasonAndChangesNothing) {
  const std::string before = as_text(read_window());
  // The reply of the model as it came: --set with a value it already has.
  text_run unchanged = run_text_mode({"--set", "SID=1A2B"});
  ASSERT_EQ(unchanged.code, 0) << unchanged.err;
  ASSERT_NE(reply_part(unchanged.out), "") << unchanged.out;
  ASSERT_NE(before.find("  SID           1A2B  (hex)\n"), std::string::npos) << before;

  // Each case also changes a row of every other kind before the refused
  // one (a list, the check box, a text): none of them may stay changed.
  const struct {
    const char* value;
    const char* reason;
  } cases[] = {
      {"XYZ", "Cannot set \"SID\" to \"XYZ\": bad value; nothing changed."},
      {"100000000", "Cannot set \"SID\" to \"100000000\": out of range; nothing changed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("SID=") + c.value);
    select_tab(1);
    choose(1, "Frequency", "2457 MHz");
    send(value_control(1, "TMA Mode"), BM_CLICK, 0, 0);
    type(1, "Card Name", "Changed");
    type(1, "SID", c.value);
    press(apply_id);
    EXPECT_EQ(message_line(), c.reason);
    EXPECT_EQ(host_->out(), "") << "no reply after a refused Apply";
    if (&c == &cases[0]) screenshot("arlan-host-gui-refused");
    // What was typed stays for the user to mend...
    std::vector<std::string> ignored;
    EXPECT_EQ(value_of(value_control(1, "SID"), &ignored), c.value);
    EXPECT_EQ(value_of(value_control(1, "Card Name"), &ignored), "Changed");
    // ...and Reset shows the model: unchanged.
    press(reset_id);
    EXPECT_EQ(message_line(), "");
    EXPECT_EQ(as_text(read_window()), before);
  }
  // The model sends the reply it would have sent before.
  press(apply_id);
  EXPECT_EQ(message_line(), "Applied 0 changes; the reply went to standard output.");
  EXPECT_EQ(host_->out(), reply_part(unchanged.out));

  // The status is the last Apply's: refused again, Close ends with the
  // status --set gives for the same value.
  type(1, "SID", "XYZ");
  press(apply_id);
  EXPECT_EQ(message_line(), cases[0].reason);
  press(close_id);
  EXPECT_EQ(host_->wait(10000), 1);
  EXPECT_EQ(host_->out(), reply_part(unchanged.out)) << "nothing more after the refused Apply";
}

TEST_F(GuiTest, TheCloseBoxEndsTheProgramLikeClose) {
  PostMessageA(main_, WM_CLOSE, 0, 0);
  EXPECT_EQ(host_->wait(10000), 0);
  EXPECT_EQ(host_->out(), "") << "nothing applied, nothing printed";
}

// A router message whose frequency is past the table: the text mode shows
// the number, and so does the list, as an extra entry after the table's.
class GuiMessageFileTest : public GuiTest {
 protected:
  // The router's message, written to the file that arlan-host is given.
  virtual zm::message router_message() {
    zm::message m;
    m.set(zm::string_id(1), string("wlan9"));
    m.set(zm::u32_id(2002), 9u);
    m.set(zm::u32_id(2003), 1u);
    m.set(zm::string_id(2001), string("Odd card"));
    m.set(zm::u32_id(2000), 0x42u);
    return m;
  }

  std::vector<std::string> arguments() override {
    vector<unsigned char> flat;
    router_message().flatten(flat);
    file_ = bin_folder() + "gui_test_message.bin";
    std::ofstream out(file_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(flat.first), flat.size());
    return {file_};
  }

  void TearDown() override {
    GuiTest::TearDown();
    DeleteFileA(file_.c_str());
  }

  std::string file_;
};

TEST_F(GuiMessageFileTest, AValuePastTheListShowsAsItsNumberAndStaysUntilAnotherIsChosen) {
  text_run text = run_text_mode({file_});
  ASSERT_EQ(text.code, 0) << text.err;
  ASSERT_NE(text.out.find("  Frequency     9\n"), std::string::npos) << text.out;
  std::vector<shown_tab> tabs = read_window();
  EXPECT_EQ(as_text(tabs), text.out.substr(text.out.find("Window: ")));
  ASSERT_EQ(tabs.at(1).rows.at(0).label, "Frequency");
  const std::vector<std::string> with_nine = {"",         "2412 MHz", "2427 MHz", "2442 MHz",
                                              "2457 MHz", "2465 MHz", "9"};
  EXPECT_EQ(tabs[1].rows[0].choices, with_nine);

  // Left as it is, the value goes back unchanged with another edit.
  text_run set = run_text_mode({file_, "--set", "SID=0xC0DE"});
  ASSERT_EQ(set.code, 0) << set.err;
  ASSERT_NE(reply_part(set.out).find("u32 [global(2002)]=9 0x9"), std::string::npos) << set.out;
  select_tab(1);
  type(1, "SID", "0xC0DE");
  press(apply_id);
  EXPECT_EQ(message_line(), "Applied 1 change; the reply went to standard output.");
  std::string first = reply_part(set.out);
  EXPECT_EQ(host_->out(), first);

  // Once a table entry is chosen, the number is no choice any more.
  set = run_text_mode({file_, "--set", "SID=0xC0DE", "--set", "Frequency=2412 MHz"});
  ASSERT_EQ(set.code, 0) << set.err;
  choose(1, "Frequency", "2412 MHz");
  press(apply_id);
  EXPECT_EQ(host_->out(), first + reply_part(set.out));
  std::vector<std::string> choices;
  EXPECT_EQ(value_of(value_control(1, "Frequency"), &choices), "2412 MHz");
  EXPECT_EQ(choices.size(), with_nine.size() - 1);
}

// A router message whose texts would drive a terminal: Apply prints the
// reply terminal-safe, exactly as --set does.
class GuiRouterTextTest : public GuiMessageFileTest {
 protected:
  zm::message router_message() override {
    zm::message m;
    m.set(zm::string_id(1), string("wlan\x1b]0;owned\x07"));
    m.set(zm::string_id(2001), string("Lab\x1b[2J\r\n card\\"));
    m.set(zm::u32_id(2000), 0x42u);
    return m;
  }
};

TEST_F(GuiRouterTextTest, ApplyPrintsTheRoutersTextsTerminalSafeAsSetDoes) {
  text_run set = run_text_mode({file_, "--set", "SID=0xC0DE"});
  ASSERT_EQ(set.code, 0) << set.err;
  const std::string expected = reply_part(set.out);
  ASSERT_NE(expected.find("string [global(2001)]=Lab\\x1b[2J\\x0d\\x0a card\\\\\n"),
            std::string::npos)
      << expected;
  select_tab(1);
  type(1, "SID", "0xC0DE");
  press(apply_id);
  EXPECT_EQ(message_line(), "Applied 1 change; the reply went to standard output.");
  const std::string out = host_->out();
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "a raw ESC reached standard output";
}

}  // namespace
