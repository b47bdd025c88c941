// arlan-host: a console host for the Arlan plug-in.
//
// Loads the plug-in module against the host library, lets its service start,
// creates an Arlan interface through the registered factory, opens its
// window, fills the interface and the window's status object from a router
// message through their packers (corvane::unpack_window) and prints every
// tab and row. With --set it edits rows by label, all or nothing
// (corvane::edit_rows, the path the window's Apply takes too), and prints
// the message the host would send back to the router: the interface's
// writable members packed into a message.
//
// Values are shown terminal-safe: control bytes, bytes above 0x7E and the
// backslash in texts from the router appear as escapes (\x1b, \\), never raw.
// With --gui (Windows) the window is shown with common controls instead of
// printed (gui.h).
//
// Exit codes: 0 done, 1 the plug-in, the message file, an edit or the output
// failed, 2 bad command line, 3 done with a message file that was not read
// whole (where and why on standard error, as zmdump says it).
#include <iostream>
#include <string>
#include <vector>

#include "arlan_version.h"
#include "corvane/corvane.h"
#include "message/dump.h"
#include "message/flat_check.h"
#include "message/message.h"
#include "platform/loader.h"
#include "support/ostream.h"
#include "tools/arlan-host/gui.h"
#include "tools/common/command_line.h"
#include "tools/common/input.h"
#include "tools/common/output.h"
#include "tools/common/string_buffer.h"
#include "tools/common/text.h"

namespace {

const char usage[] =
    "Usage: arlan-host [--plugin PATH] [--set LABEL=VALUE]... [--gui]\n"
    "                  [--max-input BYTES] [MESSAGE_FILE]\n"
    "\n"
    "Loads the Arlan plug-in, creates an Arlan interface from a router message,\n"
    "fills it through its packer and prints its window with every tab and row.\n"
    "\n"
    "  MESSAGE_FILE       a flat message (starting with the bytes 4D 32, or in\n"
    "                     the older counted form) to fill the interface and its\n"
    "                     status from, - for standard input; without one a\n"
    "                     built-in example is used\n"
    "  --plugin PATH      the plug-in module to load (default: the one beside\n"
    "                     arlan-host)\n"
    "  --set LABEL=VALUE  edits the row with that label, as the window shows\n"
    "                     values (\"Frequency=2457 MHz\", \"SID=1A2B\"); may be\n"
    "                     repeated. The message sent back to the router is\n"
    "                     printed after the window\n"
    "  --gui              shows the window as a Windows window instead (Windows\n"
    "                     build only); Apply prints the message sent back\n"
    "  --max-input BYTES  refuse a message file larger than this (default 64M;\n"
    "                     K, M and G count 1024s; at most 4294967295)\n"
    "  --help             prints this text\n"
    "  --version          prints the version\n"
    "Every option also takes its value as --option=VALUE.\n"
    "Texts from the message are shown terminal-safe: a backslash as \\\\ and\n"
    "every byte outside 0x20-0x7E as \\xHH (ESC as \\x1b).\n"
    "Exit status: 0 done; 1 the plug-in, the message file, an edit or the\n"
    "output failed; 2 a bad command line; 3 done, but the message file was not\n"
    "read whole (where and why on standard error).\n";

struct options {
  unsigned long long max_input = arlan_tools::default_max_input;
  std::string plugin;
  std::string message_file;
  std::vector<std::pair<std::string, std::string>> edits;
  bool gui = false;
};


// The message a router reports for one Arlan interface: the host's interface
// fields, the card's settings and its status.
zm::message example_message() {
  zm::message m;
  m.set(zm::u32_id(0xFE0001), 7u);  // STD_ID
  m.set(zm::string_id(1), string("wlan1"));
  const unsigned char mac[] = {0x00, 0x40, 0x96, 0xA1, 0xB2, 0xC3};
  m.set(zm::raw_id(1001), vector<unsigned char>(mac, mac + sizeof mac));
  m.set(zm::u32_id(1002), 0u);     // ARP enabled
  m.set(zm::u32_id(2002), 3u);     // 2442 MHz
  m.set(zm::u32_id(2003), 4u);     // 2 Mbps
  m.set(zm::bool_id(2004), true);  // TMA mode
  m.set(zm::string_id(2001), string("Arlan 655"));
  m.set(zm::u32_id(2000), 0x1A2Bu);
  const unsigned char access_point[] = {0x00, 0x40, 0x96, 0x10, 0x20, 0x30};
  const unsigned char backbone[] = {0x00, 0x40, 0x96, 0x40, 0x50, 0x60};
  m.set(zm::raw_id(2010), vector<unsigned char>(access_point, access_point + sizeof access_point));
  m.set(zm::raw_id(2011), vector<unsigned char>(backbone, backbone + sizeof backbone));
  m.set(zm::bool_id(2012), true);
  return m;
}

enum option_id { plugin_option, set_option, gui_option, max_input_option };

const arlan_tools::option_spec option_table[] = {
    {plugin_option, "--plugin", nullptr, true},
    {set_option, "--set", nullptr, true},
    {gui_option, "--gui", nullptr, false},
    {max_input_option, "--max-input", nullptr, true},
};

// 0 when the command line is good, else the exit code (help, version: -1).
int parse(int argc, char** argv, options* out) {
  using arlan_tools::safe_text;
  // "--" is an option like any other here: arlan-host has always refused it.
  arlan_tools::command_line line(argc, argv, option_table,
                                 sizeof option_table / sizeof option_table[0], false);
  arlan_tools::argument a;
  while (line.next(a)) {
    switch (a.kind) {
      case arlan_tools::argument_kind::help:
        std::cout << usage;
        return -1;
      case arlan_tools::argument_kind::version:
        std::cout << "arlan-host " ARLAN_VERSION "\n";
        return -1;
      case arlan_tools::argument_kind::missing_value:
        std::cerr << "arlan-host: " << a.name << " needs a value\n" << usage;
        return arlan_tools::exit_usage;
      case arlan_tools::argument_kind::unknown_option:
        std::cerr << "arlan-host: unknown option " << safe_text(a.name) << "\n" << usage;
        return arlan_tools::exit_usage;
      case arlan_tools::argument_kind::operand:
        if (!out->message_file.empty()) {
          std::cerr << "arlan-host: one message file only (" << safe_text(out->message_file, 1024)
                    << ", " << safe_text(a.value, 1024) << ")\n";
          return arlan_tools::exit_usage;
        }
        out->message_file = a.value;
        break;
      case arlan_tools::argument_kind::option:
        if (a.id == gui_option) {
          if (!arlan_gui::available()) {
            std::cerr << "arlan-host: --gui needs the Windows build (arlan-host.exe)\n";
            return arlan_tools::exit_usage;
          }
          out->gui = true;
        } else if (a.id == plugin_option) {
          out->plugin = a.value;
        } else if (a.id == max_input_option) {
          if (!arlan_tools::parse_max_input(a.value, out->max_input)) {
            std::cerr << "arlan-host: " << arlan_tools::max_input_error << ", not \""
                      << safe_text(a.value) << "\"\n";
            return arlan_tools::exit_usage;
          }
        } else {
          const size_t equals = a.value.find('=');
          if (equals == std::string::npos || equals == 0) {
            std::cerr << "arlan-host: --set takes LABEL=VALUE, not \"" << safe_text(a.value) << "\"\n";
            return arlan_tools::exit_usage;
          }
          out->edits.emplace_back(a.value.substr(0, equals), a.value.substr(equals + 1));
        }
        break;
    }
  }
  return 0;
}

// Reads the message file (or standard input for "-") up to the limit;
// false, with the reason on standard error, when it cannot. A file that
// does not open "cannot be read", as arlan-host has always said.
bool read_message_file(const std::string& path, unsigned long long limit,
                       std::vector<unsigned char>* bytes) {
  std::string text;
  if (!arlan_tools::read_all("arlan-host", path, limit, text, "cannot read")) return false;
  bytes->assign(text.begin(), text.end());
  return true;
}

// What values the row with the label takes, for the message of a refused
// edit. Empty when no row has the label.
std::string accepted_values(const IObjectWindow* window, const std::string& label) {
  unsigned int tab = 0, row = 0;
  if (!corvane::find_row(window, label.c_str(), &tab, &row)) return "";
  const unsigned int n = corvane::row_accepts(window, tab, row, 0, 0);
  std::string text(n + 1, '\0');
  corvane::row_accepts(window, tab, row, &text[0], n + 1);
  text.resize(n);
  return text;
}

// The labels of the rows that take edits, for an unknown label.
std::string editable_labels(const IObjectWindow* window) {
  corvane::window_info w;
  std::string labels;
  if (!corvane::describe_window(window, &w)) return labels;
  for (unsigned int t = 0; t < w.tabs; ++t) {
    corvane::tab_info tab;
    if (!corvane::window_tab(window, t, &tab)) continue;
    for (unsigned int r = 0; r < tab.rows; ++r) {
      corvane::row_info row;
      if (!corvane::window_row(window, t, r, &row) || row.input == corvane::row_input::none)
        continue;
      labels += (labels.empty() ? "" : ", ") + std::string(row.label);
    }
  }
  return labels;
}

std::string rendered(const IObjectWindow* window) {
  unsigned int n = corvane::render_window(window, 0, 0);
  std::string text(n + 1, '\0');
  corvane::render_window(window, &text[0], n + 1);
  text.resize(n);
  return text;
}

// The reply's dump, terminal-safe like the window: its texts came from the
// router too.
std::string dumped(const zm::message& message) {
  string_buffer buffer;
  ostream out(&buffer);
  zm::dump_terminal_safe(message, out, string(""));
  return buffer.text;
}

// Flushes standard output, which arlan-host writes through std::cout; false,
// with the failure on standard error, when what was printed could not be
// written.
bool output_written() {
  std::cout.flush();
  if (std::cout) return true;
  arlan_tools::output_failed("arlan-host");
  return false;
}

// Everything after the plug-in is loaded; the caller unloads it.
int run(const options& opts, const zm::message& message, const char* source) {
  corvane::kind_info kind;
  if (!corvane::find_kind("Arlan", &kind)) {
    std::cerr << "arlan-host: the plug-in registered no kind \"Arlan\"\n";
    return 1;
  }
  Interface* object = corvane::create_interface("Arlan", message);
  if (!object) {
    std::cerr << "arlan-host: the factory of \"Arlan\" made no interface\n";
    return 1;
  }
  int status = 0;
  // The window's status object comes with the window: the object and it are
  // filled once the window is open.
  IObjectWindow* window = corvane::open_window(object, 0);
  if (!window) {
    std::cerr << "arlan-host: the Arlan interface made no window\n";
    status = 1;
  } else if (!corvane::unpack_window(window, message)) {
    std::cerr << "arlan-host: the Arlan interface has no packer\n";
    status = 1;
  }
  if (!status && !opts.edits.empty()) {
    std::vector<corvane::row_edit> edits;
    for (const auto& edit : opts.edits) edits.push_back({edit.first.c_str(), edit.second.c_str()});
    unsigned int refused = 0;
    const corvane::edit_result r = corvane::edit_rows(
        window, edits.data(), static_cast<unsigned int>(edits.size()), &refused);
    if (r != corvane::edit_done) {
      const auto& edit = opts.edits[refused];
      const std::string why =
          r == corvane::edit_unknown_label ? "the labels that take edits are: " + editable_labels(window)
          : r == corvane::edit_read_only   ? std::string()
                                           : accepted_values(window, edit.first);
      std::cerr << "arlan-host: cannot set \"" << arlan_tools::safe_text(edit.first)
                << "\" to \"" << arlan_tools::safe_text(edit.second)
                << "\": " << corvane::edit_result_text(r) << (why.empty() ? "" : "; ") << why
                << "\n";
      status = 1;
    }
  }
  if (window && !status && opts.gui) {
    status = arlan_gui::run(window, object);
  } else if (window && !status) {
    std::cout << "Arlan interface from " << source << " (kind code " << kind.code << ")\n";
    corvane::icon_info icon;
    if (corvane::describe_icon(object->getIcon(), &icon)) {
      std::cout << "Icon: " << icon.width << " x " << icon.height << " pixels, " << icon.colours
                << " colours (resource " << icon.group_id << ", image " << icon.image_id
                << ", " << icon.bytes << " bytes)\n";
    } else {
      std::cout << "Icon: none\n";
    }
    std::cout << "\n" << rendered(window);
    if (!opts.edits.empty()) {
      zm::message reply;
      corvane::pack(object, reply, false);
      std::cout << "\nMessage sent back to the router:\n" << dumped(reply);
    }
    std::cout.flush();
  }
  corvane::release_window(window);
  corvane::release_object(object, "interface");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // LF line ends on Windows too, in the window and the errors as in the
  // dumps.
  arlan_tools::binary_standard_streams();
  options opts;
  int bad = parse(argc, argv, &opts);
  if (bad > 0) return bad;
  // Help or version: done only when the text got out.
  if (bad < 0) return output_written() ? 0 : 1;

  zm::message message;
  std::string source = "the built-in example";
  bool read_whole = true;
  if (opts.message_file.empty()) {
    message = example_message();
  } else {
    std::vector<unsigned char> bytes;
    if (!read_message_file(opts.message_file, opts.max_input, &bytes)) return 1;
    // What the host's lenient reader makes of the bytes, told as zmdump
    // tells it: no message at all is an error; one cut short or damaged is
    // shown as decoded, with where and why.
    const zm::flat::check_report report = zm::flat::check(
        bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned int>(bytes.size()), zm::mode_normal);
    const std::string shown = arlan_tools::input_name(opts.message_file);
    if (report.outcome == zm::flat::check_not_message) {
      std::cerr << "arlan-host: " << shown << ": no message: " << report.reason << "\n";
      return 1;
    }
    if (report.outcome != zm::flat::check_complete) {
      std::cerr << "arlan-host: " << shown << ": "
                << (report.outcome == zm::flat::check_stopped ? "decoding stopped" : "damage")
                << " at offset " << report.offset << " of " << bytes.size() << ": " << report.reason
                << "\n";
      read_whole = false;
    }
    message = zm::message(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned int>(bytes.size()));
    source = shown;
  }

  std::string path = opts.plugin;
  if (path.empty()) {
    char beside[4096];
    if (!platform::path_beside_executable(platform::plugin_file_name(), beside, sizeof beside)) {
      std::cerr << "arlan-host: cannot find the folder of arlan-host\n";
      return 1;
    }
    path = beside;
  }
  platform::plugin_module* module = platform::load_plugin(path.c_str());
  if (!module) {
    std::cerr << "arlan-host: " << arlan_tools::safe_text(platform::last_load_error(), 2048) << "\n";
    return 1;
  }
  int status = run(opts, message, source.c_str());
  // What was printed must have got out: a window or reply that could not be
  // written is a failure, not a run that is done.
  if (!output_written() && status == 0) status = 1;
  // The services and kinds come from the module: let them go first.
  corvane::shutdown();
  platform::unload_plugin(module);
  if (status == 0 && !read_whole) status = 3;
  return status;
}
