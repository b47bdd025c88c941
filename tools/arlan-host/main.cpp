// arlan-host: a console host for the Arlan plug-in.
//
// Loads the plug-in module against the host library, lets its service start,
// creates an Arlan interface through the registered factory, fills it (and
// its window's status object) from a router message through their packers,
// opens the interface's window and prints every tab and row. With --set it
// edits rows by label and prints the message the host would send back to
// the router: the interface's writable members packed into a message.
//
// Values are shown terminal-safe: control bytes, bytes above 0x7E and the
// backslash in texts from the router appear as escapes (\x1b, \\), never raw.
// With --gui (Windows) the window is shown with common controls instead of
// printed (gui.h).
//
// Exit codes: 0 done, 1 the plug-in, the message file, an edit or the output
// failed, 2 bad command line.
#include <stdio.h>

#include <iostream>
#include <string>
#include <vector>

#include "arlan_version.h"
#include "corvane/corvane.h"
#include "message/dump.h"
#include "message/format.h"
#include "message/message.h"
#include "platform/loader.h"
#include "support/ostream.h"
#include "tools/arlan-host/gui.h"
#include "tools/arlan-host/string_buffer.h"

namespace {

const char usage[] =
    "Usage: arlan-host [--plugin PATH] [--set LABEL=VALUE]... [--gui] [MESSAGE_FILE]\n"
    "\n"
    "Loads the Arlan plug-in, creates an Arlan interface from a router message,\n"
    "fills it through its packer and prints its window with every tab and row.\n"
    "\n"
    "  MESSAGE_FILE       a flat message (starting with the bytes 4D 32) to fill\n"
    "                     the interface and its status from; without one a\n"
    "                     built-in example is used\n"
    "  --plugin PATH      the plug-in module to load (default: the one beside\n"
    "                     arlan-host)\n"
    "  --set LABEL=VALUE  edits the row with that label, as the window shows\n"
    "                     values (\"Frequency=2457 MHz\", \"SID=1A2B\"); may be\n"
    "                     repeated. The message sent back to the router is\n"
    "                     printed after the window\n"
    "  --gui              shows the window as a Windows window instead (Windows\n"
    "                     build only); Apply prints the message sent back\n"
    "  --help             prints this text\n"
    "  --version          prints the version\n"
    "Texts from the message are shown terminal-safe: a backslash as \\\\ and\n"
    "every byte outside 0x20-0x7E as \\xHH (ESC as \\x1b).\n";

struct options {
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

// 0 when the command line is good, else the exit code (help, version: -1).
int parse(int argc, char** argv, options* out) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return -1;
    }
    if (arg == "--version") {
      std::cout << "arlan-host " ARLAN_VERSION "\n";
      return -1;
    }
    if (arg == "--gui") {
      if (!arlan_gui::available()) {
        std::cerr << "arlan-host: --gui needs the Windows build (arlan-host.exe)\n";
        return 2;
      }
      out->gui = true;
      continue;
    }
    if (arg == "--plugin" || arg == "--set") {
      if (i + 1 == argc) {
        std::cerr << "arlan-host: " << arg << " needs a value\n" << usage;
        return 2;
      }
      std::string value = argv[++i];
      if (arg == "--plugin") {
        out->plugin = value;
        continue;
      }
      size_t equals = value.find('=');
      if (equals == std::string::npos || equals == 0) {
        std::cerr << "arlan-host: --set takes LABEL=VALUE, not \"" << value << "\"\n";
        return 2;
      }
      out->edits.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "arlan-host: unknown option " << arg << "\n" << usage;
      return 2;
    }
    if (!out->message_file.empty()) {
      std::cerr << "arlan-host: one message file only (" << out->message_file << ", " << arg
                << ")\n";
      return 2;
    }
    out->message_file = arg;
  }
  return 0;
}

// Reads the whole file; false when it cannot be opened or a read fails (a
// folder opens on some systems and fails on the first read).
bool read_file(const std::string& path, std::vector<unsigned char>* bytes) {
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return false;
  unsigned char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, in)) > 0) bytes->insert(bytes->end(), block, block + n);
  bool failed = ferror(in) != 0;
  fclose(in);
  return !failed;
}

// True when the bytes start as the reader takes a message; anything else
// would silently decode to no field at all.
bool looks_like_message(const std::vector<unsigned char>& bytes) {
  return zm::flat::starts_message(bytes.data(), static_cast<unsigned int>(bytes.size()));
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

// The status object of the window's status tab, or null.
IObject* status_of(const IObjectWindow* window) {
  corvane::window_info w;
  if (!corvane::describe_window(window, &w)) return 0;
  for (unsigned int t = 0; t < w.tabs; ++t) {
    corvane::tab_info tab;
    if (corvane::window_tab(window, t, &tab) && tab.kind == corvane::status_tab) return tab.status;
  }
  return 0;
}

// Flushes standard output; false, with the reason on standard error, when
// what was printed could not be written.
bool output_written() {
  std::cout.flush();
  if (std::cout) return true;
  std::cerr << "arlan-host: cannot write the output\n";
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
  if (!corvane::unpack(object, message)) {
    std::cerr << "arlan-host: the Arlan interface has no packer\n";
    status = 1;
  }
  IObjectWindow* window = status ? 0 : corvane::open_window(object, 0);
  if (!status && !window) {
    std::cerr << "arlan-host: the Arlan interface made no window\n";
    status = 1;
  }
  if (window) {
    if (IObject* live = status_of(window)) corvane::unpack(live, message);
    for (const auto& edit : opts.edits) {
      corvane::edit_result r =
          corvane::edit_row(window, edit.first.c_str(), edit.second.c_str());
      if (r != corvane::edit_done) {
        std::cerr << "arlan-host: cannot set \"" << edit.first << "\" to \"" << edit.second
                  << "\": " << corvane::edit_result_text(r) << "\n";
        status = 1;
        break;
      }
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
  options opts;
  int bad = parse(argc, argv, &opts);
  if (bad > 0) return bad;
  // Help or version: done only when the text got out.
  if (bad < 0) return output_written() ? 0 : 1;

  zm::message message;
  std::string source = "the built-in example";
  if (opts.message_file.empty()) {
    message = example_message();
  } else {
    std::vector<unsigned char> bytes;
    if (!read_file(opts.message_file, &bytes)) {
      std::cerr << "arlan-host: cannot read " << opts.message_file << "\n";
      return 1;
    }
    if (!looks_like_message(bytes)) {
      std::cerr << "arlan-host: " << opts.message_file
                << " is no flat message (it does not start with 4D 32)\n";
      return 1;
    }
    message = zm::message(bytes.data(), static_cast<unsigned int>(bytes.size()));
    source = opts.message_file;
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
    std::cerr << "arlan-host: " << platform::last_load_error() << "\n";
    return 1;
  }
  int status = run(opts, message, source.c_str());
  // What was printed must have got out: a window or reply that could not be
  // written is a failure, not a run that is done.
  if (!output_written() && status == 0) status = 1;
  // The services and kinds come from the module: let them go first.
  corvane::shutdown();
  platform::unload_plugin(module);
  return status;
}
