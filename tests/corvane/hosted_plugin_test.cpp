// The real plug-in module (arlan.so, arlan.dll under Wine), loaded through
// the loader against the host library, checked from the host's record: the
// attach and the service, the start with its icon and kind, the factory's
// objects, the two packers, the window with its twelve rows, the unload, and
// repeated cycles that must leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "platform/loader.h"
#include "plugin/arlan_interface.h"
#include "plugin/arlan_status.h"
#include "tests/corvane/arlan_icon.h"
#include "tests/corvane/record_view.h"
#include "tests/support/arlan_members.h"
#include "tests/support/loaded_module.h"
#include "tests/message/message_printer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using arlan_test::set_arlan_members;
using corvane::event;

// Has the signature of DllMain, so that the address looked up by name can be called with the right
// arguments and calling convention.
typedef BOOL(WINAPI* entry_point)(HINSTANCE, DWORD, LPVOID);

// The module is looked for beside the test executable, so a build has to place it there. The check
// is an EXPECT because the ASSERT macros need a function that returns void.
std::string plugin_path() {
  char path[4096];
  EXPECT_TRUE(platform::path_beside_executable(platform::plugin_file_name(), path, sizeof path));
  return path;
}

// The module's own handle (what DllMain was given) and its entry point, for
// a module that is loaded.
HINSTANCE module_handle(const std::string& path) {
#ifdef _WIN32
  // GetModuleHandleA adds no reference, so there is nothing to give back here, unlike in the
  // branch below.
  return GetModuleHandleA(path.c_str());
#else
  // RTLD_NOLOAD gives a handle for a module that is already resident and null otherwise. Without
  // it a path that is not loaded would be loaded by this query, and the tests would be looking at
  // a module the fixture does not hold.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);  // drop the reference NOLOAD added
  // The handle stays usable after the dlclose because the fixture's own load still holds the
  // module. It must not be kept past unload().
  return static_cast<HINSTANCE>(handle);
#endif
}

entry_point dll_main(HINSTANCE module) {
#ifdef _WIN32
  // Through void*: GetProcAddress gives every export one function type.
  return reinterpret_cast<entry_point>(reinterpret_cast<void*>(GetProcAddress(module, "DllMain")));
#else
  return reinterpret_cast<entry_point>(dlsym(module, "DllMain"));
#endif
}

// Works out the offset from a live object, so the expected values follow the class layout and need
// no numbers written by hand. The member must lie inside the object, or the difference means
// nothing.
unsigned int offset_in(const void* object, const void* member) {
  return static_cast<unsigned int>(static_cast<const char*>(member) -
                                   static_cast<const char*>(object));
}

// A type the host cannot describe becomes "?", so the comparison with the expected name fails with
// a readable text and the unfilled info is not read.
std::string type_name(const member_type* type) {
  corvane::member_type_info info;
  return corvane::describe_member_type(type, &info) ? info.name : "?";
}

// Both indexes count from zero, and the row counts within its own tab: (w, 1, 2) is the third row
// of the Radio tab, which is TMA Mode.
std::string row_value(const IObjectWindow* w, unsigned int tab, unsigned int row) {
  char text[256];
  corvane::row_text(w, tab, row, text, sizeof text);
  return text;
}

vector<unsigned char> bytes(std::initializer_list<unsigned char> b) {
  return vector<unsigned char>(b.begin(), b.end());
}

// The host calls since `from` (an index into the record), in order.
std::vector<event> calls_since(unsigned int from) {
  std::vector<event> out;
  for (unsigned int i = from; i < corvane::record_size(); ++i) {
    if (corvane::record_at(i).kind == corvane::call) out.push_back(corvane::record_at(i));
  }
  return out;
}

std::vector<std::string> names_of(const std::vector<event>& events) {
  std::vector<std::string> names;
  for (const event& e : events) names.push_back(e.name);
  return names;
}

// The entries of a table of texts up to its null end.
std::vector<std::string> table_entries(const void* table) {
  std::vector<std::string> entries;
  // The loop tests the pointer and not the text, so an empty string is an entry like the others.
  // Both tables checked with this begin with one.
  for (const char* const* p = static_cast<const char* const*>(table); *p; ++p)
    entries.push_back(*p);
  return entries;
}

// The message a router sends for one Arlan interface and its status.
zm::message router_message() {
  // The numbers are positions in the lists the window shows: ARP 2 reads "proxy-arp", frequency 3
  // reads "2442 MHz" and bitrate 4 reads "2 Mbps". Id 2011 is left out, so the Backbone row has to
  // stay empty after this message is unpacked.
  zm::message m;
  m.set(zm::string_id(1), string("wlan1"));
  m.set(zm::raw_id(1001), bytes({0x00, 0x40, 0x96, 0x01, 0x02, 0x03}));
  set_arlan_members(m, {2u, 3u, 4u, true, "Arlan 655", 0xBEEFu});
  m.set(zm::raw_id(2010), bytes({0x00, 0x40, 0x96, 0x0A, 0x0B, 0x0C}));
  m.set(zm::bool_id(2012), true);
  return m;
}

// Gives each test a freshly reset host and checks at the end that nothing leaked. A test loads the
// module, starts its service, makes interfaces and windows, and must release them itself before it
// returns, because TearDown only shuts the host down, unloads the module and then counts.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::reset_controls();
    corvane::clear_record();
    // Taken before the module is loaded, so later counts are compared with what the host library
    // already had alive and not with zero.
    baseline = corvane::live_objects();
    path = plugin_path();
  }

  void TearDown() override {
    // The module goes first, because the icon and packers it holds still count as live until its
    // unload releases them. Some tests have already unloaded by now, so shutdown and unload must
    // both bear being called a second time.
    unload();
    corvane::reset_controls();
    EXPECT_EQ(corvane::live_objects(), baseline) << "host objects left alive";
    // ADD_FAILURE does not stop the loop, so one run reports all the destruction problems found.
    for (const std::string& p : record_view::destruction_problems()) ADD_FAILURE() << p;
    for (const std::string& p : record_view::linked_destruction_problems()) ADD_FAILURE() << p;
  }

  void load() { ASSERT_TRUE(module.load(path)) << platform::last_load_error(); }

  // The host lets go of the module's services and kinds, then unloads it.
  void unload() {
    // The shutdown has to come first: the service object and the factory are code and data of the
    // module, and the host could not release or call them once the module is unmapped.
    corvane::shutdown();
    module.unload();
  }

  void load_and_start() {
    load();
    ASSERT_EQ(corvane::start_services(), 1u);
  }

  // Works only after the service has started, since that is when the kind "Arlan" is registered.
  // The caller gets an object with one reference and must give it back with release_object. The
  // message does not fill the object; a test that wants the values calls unpack as well.
  ArlanInterface* make_interface(const zm::message& m = zm::message()) {
    Interface* object = corvane::create_interface("Arlan", m);
    EXPECT_NE(object, nullptr);
    // The factory of the kind "Arlan" makes ArlanInterface objects.
    return static_cast<ArlanInterface*>(object);
  }

  // Finds the status object through the tab that holds it. The pointer is borrowed: the tab owns
  // the reference, so the object is gone once the window is released.
  static ArlanStatus* status_of(const IObjectWindow* w) {
    for (unsigned int t = 0;; ++t) {
      corvane::tab_info tab;
      // The end of the tabs is what ends this loop, so a window with no status tab gives null.
      if (!corvane::window_tab(w, t, &tab)) return 0;
      if (tab.kind == corvane::status_tab) return static_cast<ArlanStatus*>(tab.status);
    }
  }

  std::string path;
  arlan_test::loaded_module module;
  unsigned int baseline = 0;
};

// ---- Attach and start -----------------------------------------------------------

TEST_F(PluginTest, AttachAddsOneServiceAndStartsNothing) {
  load();
  // An ASSERT, because the next line takes the service at index 0.
  ASSERT_EQ(corvane::service_count(), 1u);
  IService* service = corvane::service_at(0);
  EXPECT_EQ(service->getRefCount(), 1) << "the host's reference only";
  EXPECT_EQ(corvane::service_starts(0), 0u) << "not started inside the attach";

  // The manager is held for the length of the step: retain, addService,
  // release.
  IServiceManager* manager = getServiceManager();
  int asked = record_view::find(corvane::call, "getServiceManager");
  int held = record_view::find(corvane::retain, "service_manager", manager);
  int added = record_view::find(corvane::call, "addService", manager);
  int dropped = record_view::find(corvane::release, "service_manager", manager);
  // Checking the first index is enough: with asked at zero or more and each of the others strictly
  // greater than the one before, an event that was not found (a negative index) breaks the chain.
  ASSERT_GE(asked, 0);
  EXPECT_LT(asked, held);
  EXPECT_LT(held, added);
  EXPECT_LT(added, dropped);
  EXPECT_EQ(record_view::calls("addService").size(), 1u);
  EXPECT_EQ(record_view::calls("addService")[0].arg, service);
  // The manager is back to the count it had, so the module kept no reference to it after adding
  // the service.
  EXPECT_EQ(manager->getRefCount(), 1);
  // The icon and the kind belong to the start of the service, so the attach must not have asked
  // for either.
  EXPECT_TRUE(record_view::calls("loadIcon").empty());
  EXPECT_TRUE(record_view::calls("registerInterfaceType").empty());
}

TEST_F(PluginTest, DllMainReturnsTrueForEveryReasonAndDoesNothingElse) {
  load();
  HINSTANCE handle = module_handle(path);
  ASSERT_NE(handle, nullptr);
  entry_point entry = dll_main(handle);
  ASSERT_NE(entry, nullptr);
  // Noted after the handle and entry point are found, so the later comparison covers just the
  // three direct calls.
  unsigned int events = corvane::record_size();
  // The process attach is not repeated here, since loading the module has already made it. The
  // DWORD casts give the list a single element type.
  for (DWORD reason : {DWORD(DLL_PROCESS_DETACH), DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH)}) {
    EXPECT_EQ(entry(handle, reason, 0), TRUE) << "reason " << reason;
  }
  EXPECT_EQ(corvane::record_size(), events) << "no call reached the host";
  EXPECT_EQ(corvane::service_count(), 1u);
}

TEST_F(PluginTest, NoServiceManagerIsSurvived) {
  // Must be set before load(), because the module asks for the manager while it is being loaded.
  // The 1 makes a single request fail.
  corvane::give_null(corvane::get_service_manager, 1);
  load();
  EXPECT_EQ(corvane::service_count(), 0u);
  std::vector<event> asked = record_view::calls("getServiceManager");
  ASSERT_EQ(asked.size(), 1u);
  // The forced mark shows that the null came from the control set above and not from some other
  // failure in the host.
  EXPECT_TRUE(asked[0].forced);
  EXPECT_TRUE(record_view::calls("addService").empty());
  EXPECT_EQ(corvane::live_objects(), baseline);
  // Cleared so that the check below sees the unload alone. With no manager given, nothing was
  // retained, and so the unload has nothing to release.
  corvane::clear_record();
  unload();
  EXPECT_TRUE(record_view::of(corvane::release).empty());
}

TEST_F(PluginTest, StartLoadsTheIconAndRegistersArlan) {
  load();
  HINSTANCE handle = module_handle(path);
  // Drops the events of the attach, so the icon and kind requests counted below come from the
  // start.
  corvane::clear_record();
  ASSERT_EQ(corvane::start_services(), 1u);

  std::vector<event> loads = record_view::calls("loadIcon");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].arg, handle) << "the module's own handle";
  EXPECT_EQ(loads[0].numbers[0], 300u);
  const IIcon* icon = static_cast<const IIcon*>(loads[0].result);
  ASSERT_NE(icon, nullptr) << "the module's icon resource was not found";
  // A fatal assertion inside a helper returns from the helper alone. This wrapper ends the test as
  // well, so the lines after it do not run on an icon that has already failed.
  ASSERT_NO_FATAL_FAILURE(expect_arlan_icon(icon));
  EXPECT_EQ(const_cast<IIcon*>(icon)->getRefCount(), 1) << "the plug-in holds it";

  std::vector<event> kinds = record_view::calls("registerInterfaceType");
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[0].numbers[0], 2u);
  EXPECT_STREQ(kinds[0].text, "Arlan");
  EXPECT_FALSE(kinds[0].flag);
  EXPECT_LT(record_view::find(corvane::call, "loadIcon"),
            record_view::find(corvane::call, "registerInterfaceType"));
  corvane::kind_info kind;
  // Compares the host's own table with the recorded call: code, flag and factory address must be
  // what registerInterfaceType was given.
  ASSERT_TRUE(corvane::find_kind("Arlan", &kind));
  EXPECT_EQ(kind.code, 2u);
  EXPECT_FALSE(kind.flag);
  EXPECT_EQ(reinterpret_cast<const void*>(kind.factory), kinds[0].arg);
}

TEST_F(PluginTest, SecondStartRetainsTheNewIconBeforeReleasingTheOld) {
  load_and_start();
  const IIcon* first = static_cast<const IIcon*>(record_view::calls("loadIcon")[0].result);
  corvane::clear_record();
  // Starts the same service again without unloading, so the module already holds an icon when the
  // new one arrives.
  ASSERT_EQ(corvane::restart_services(), 1u);
  std::vector<event> loads = record_view::calls("loadIcon");
  ASSERT_EQ(loads.size(), 1u);
  const IIcon* second = static_cast<const IIcon*>(loads[0].result);
  ASSERT_NE(second, nullptr);
  // The order checks below mean something only with two distinct icons; with one object the retain
  // and the release would fall on the same target.
  ASSERT_NE(second, first);

  int kept = record_view::find(corvane::retain, "icon", second);
  int dropped = record_view::find(corvane::release, "icon", first);
  int ended = record_view::find(corvane::destroy, "icon", first);
  ASSERT_GE(kept, 0);
  ASSERT_GE(dropped, 0);
  // Retaining first is the order that stays correct even when old and new are the same object:
  // releasing first could drop its last reference before it is taken again.
  EXPECT_LT(kept, dropped);
  EXPECT_LT(dropped, ended);
  EXPECT_EQ(const_cast<IIcon*>(second)->getRefCount(), 1);
  EXPECT_EQ(record_view::calls("registerInterfaceType").size(), 1u);
  // The kind was registered a second time, yet the host still has one, so a repeated registration
  // does not add an entry.
  EXPECT_EQ(corvane::kind_count(), 1u);

  // Every interface shows the icon held now.
  ArlanInterface* a = make_interface();
  ArlanInterface* b = make_interface();
  EXPECT_EQ(a->getIcon(), second);
  EXPECT_EQ(b->getIcon(), second);
  corvane::release_object(a, "interface");
  corvane::release_object(b, "interface");
}

TEST_F(PluginTest, NoIconStillRegistersTheKind) {
  // Set before the start, which is where the icon is asked for. The module must then register the
  // kind all the same and hand out a null icon.
  corvane::give_null(corvane::load_icon, corvane::always);
  load_and_start();
  EXPECT_EQ(corvane::kind_count(), 1u);
  ArlanInterface* a = make_interface();
  EXPECT_EQ(a->getIcon(), nullptr);
  corvane::release_object(a, "interface");
}

// ---- The factory and the packers -----------------------------------------------

TEST_F(PluginTest, FactoryObjectsHaveTheirConstructionValues) {
  load_and_start();
  corvane::kind_info kind;
  ASSERT_TRUE(corvane::find_kind("Arlan", &kind));
  // A full message and an empty one go through the same checks. Equal results show that the
  // factory takes no values from the message.
  const zm::message given[] = {router_message(), zm::message()};
  for (const zm::message& m : given) {
    // The factory is called directly and not through create_interface, since that is the only way
    // to see the count of 0 before the host has taken its reference.
    Interface* object = static_cast<Interface*>(kind.factory(m));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getRefCount(), 0) << "the host takes the first reference";
    // Takes the reference that create_interface would otherwise take; the release at the end of
    // the loop gives it back and ends the object.
    corvane::retain_object(object, "interface");
    EXPECT_STREQ(object->typeName.c_str(), "arlan");
    EXPECT_STREQ(object->objtype(), "virtual const char* ArlanInterface::objtype()");
    EXPECT_EQ(object->getOwner(), nullptr);

    // Everything the packer describes, read back through it.
    zm::message all;
    // With true the read-only fields are packed too, which is why the MAC address, id 1001, is
    // expected here. The router test packs with false and gets the writable fields only.
    ASSERT_TRUE(corvane::pack(object, all, true));
    zm::message expected;
    expected.set(zm::u32_id(0xFE0001), 0u);
    expected.set(zm::string_id(1), string(""));
    expected.set(zm::bool_id(0xFE000A), false);
    expected.set(zm::bool_id(0xFE0007), false);
    expected.set(zm::bool_id(0xFE0008), false);
    expected.set(zm::raw_id(1001), vector<unsigned char>());
    set_arlan_members(expected, {0u, 0u, 0u, false, "", 0u});
    EXPECT_EQ(all, expected) << "the message was not to be read";
    corvane::release_object(object, "interface");
  }
}

TEST_F(PluginTest, OnePackerPerClassWithItsFieldsAddedOnceInOrder) {
  load_and_start();
  ArlanInterface* a = make_interface();
  ArlanInterface* b = make_interface();
  // Cleared before the first getPacker, so the counts of one below cover all three requests from
  // both objects.
  corvane::clear_record();
  IPacker* packer = a->getPacker();
  ASSERT_NE(packer, nullptr);
  EXPECT_EQ(b->getPacker(), packer);
  EXPECT_EQ(a->getPacker(), packer);
  EXPECT_EQ(record_view::calls("createPacker").size(), 1u);
  EXPECT_EQ(record_view::calls("addInterfaceFields").size(), 1u);
  // Three calls have left the count at 1, so getPacker gives the caller no reference: the pointer
  // is borrowed and must not be released.
  EXPECT_EQ(packer->getRefCount(), 1) << "the plug-in's holder only";

  // One expected field. The id is the field's number combined with the tag of its value type, so
  // the same number under another type would not match.
  struct field_case {
    const void* member;
    const char* type;
    const char* maker;
    unsigned int id;
    bool read_only;
  };
  const field_case fields[] = {
      {&a->macAddress, "Raw", "fldRaw", 1001 | zm::raw_tag, true},
      {&a->arp, "generic(4)", "fldNumber", 1002 | zm::u32_tag, false},
      {&a->frequency, "generic(4)", "fldNumber", 2002 | zm::u32_tag, false},
      {&a->bitrate, "generic(4)", "fldNumber", 2003 | zm::u32_tag, false},
      {&a->tmaMode, "generic(1)", "fldBool", 2004 | zm::bool_tag, false},
      {&a->cardName, "string", "fldString", 2001 | zm::string_tag, false},
      {&a->sid, "generic(4)", "fldNumber", 2000 | zm::u32_tag, false},
  };
  // The interface fields come first.
  const unsigned int base = corvane::packer_size(corvane::interface_packer());
  ASSERT_EQ(corvane::packer_size(packer), base + 7);
  for (unsigned int i = 0; i < base; ++i) {
    corvane::field_info mine, host;
    corvane::packer_field(packer, i, &mine);
    corvane::packer_field(corvane::interface_packer(), i, &host);
    EXPECT_EQ(mine.id, host.id);
    EXPECT_EQ(mine.offset, host.offset);
  }
  for (unsigned int i = 0; i < 7; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    corvane::field_info f;
    ASSERT_TRUE(corvane::packer_field(packer, base + i, &f));
    EXPECT_EQ(f.offset, offset_in(a, fields[i].member));
    EXPECT_EQ(type_name(f.type), fields[i].type);
    EXPECT_STREQ(f.maker, fields[i].maker);
    EXPECT_EQ(f.id, fields[i].id);
    EXPECT_EQ(f.read_only, fields[i].read_only);
    // A field missing from a message leaves the interface's member as it was, which lets a partial
    // message update some settings and keep the others.
    EXPECT_FALSE(f.reset_when_absent);
  }
  // Each field made from a record filled just before, added with -1, and
  // the record cleared after.
  std::vector<event> added = record_view::calls("addField");
  std::vector<event> read_only = record_view::calls("addReadOnlyField");
  EXPECT_EQ(added.size(), 6u);
  EXPECT_EQ(read_only.size(), 1u);
  added.insert(added.end(), read_only.begin(), read_only.end());
  // The record stores numbers unsigned, so -1 is kept as 4294967295; the cast turns it back.
  for (const event& e : added) EXPECT_EQ(static_cast<int>(e.numbers[0]), -1);
  // Seven rows, seven records filled and seven cleared: the six writable fields and the read-only
  // MAC address.
  EXPECT_EQ(record_view::calls("init").size(), 7u);
  EXPECT_EQ(record_view::calls("destroy").size(), 7u);

  // The status class has a packer of its own, with three read-only fields.
  IObjectWindow* w = corvane::open_window(a, 0);
  ArlanStatus* s = status_of(w);
  ASSERT_NE(s, nullptr);
  IPacker* status_packer = s->getPacker();
  ASSERT_NE(status_packer, nullptr);
  EXPECT_NE(status_packer, packer);
  const field_case status_fields[] = {
      {&s->accessPoint, "Raw", "fldRstRaw", 2010 | zm::raw_tag, true},
      {&s->backbone, "Raw", "fldRstRaw", 2011 | zm::raw_tag, true},
      {&s->registered, "generic(1)", "fldBool", 2012 | zm::bool_tag, true},
  };
  ASSERT_EQ(corvane::packer_size(status_packer), 3u);
  for (unsigned int i = 0; i < 3; ++i) {
    corvane::field_info f;
    ASSERT_TRUE(corvane::packer_field(status_packer, i, &f));
    EXPECT_EQ(f.offset, offset_in(s, status_fields[i].member));
    EXPECT_EQ(type_name(f.type), status_fields[i].type);
    EXPECT_STREQ(f.maker, status_fields[i].maker);
    EXPECT_EQ(f.id, status_fields[i].id);
    EXPECT_TRUE(f.read_only);
    // Rows 0 and 1 are the access point and the backbone. The registered flag, row 2, keeps its
    // last value when a message does not mention it.
    EXPECT_EQ(f.reset_when_absent, i < 2) << "the addresses vanish when not reported";
  }
  corvane::release_window(w);
  corvane::release_object(a, "interface");
  corvane::release_object(b, "interface");
}

// Each row of a field map is one init, one field, one add with -1 and one
// destroy on the same member record, after the type asked for; the
// interface's map starts with the host's interface fields.
TEST_F(PluginTest, FieldMapsAreBuiltRowByRowInTheirOrder) {
  load_and_start();
  ArlanInterface* a = make_interface();
  IObjectWindow* w = corvane::open_window(a, 0);
  ArlanStatus* s = status_of(w);
  ASSERT_NE(s, nullptr);

  struct row_case {
    const char* type;  // the member type call
    unsigned int offset;
    const char* maker;
    unsigned int number;
    const char* add;
  };
  const row_case interface_rows[] = {
      {"mbr_type_Raw", offset_in(a, &a->macAddress), "fldRaw", 1001, "addReadOnlyField"},
      {"mbr_type_generic", offset_in(a, &a->arp), "fldNumber", 1002, "addField"},
      {"mbr_type_generic", offset_in(a, &a->frequency), "fldNumber", 2002, "addField"},
      {"mbr_type_generic", offset_in(a, &a->bitrate), "fldNumber", 2003, "addField"},
      {"mbr_type_generic", offset_in(a, &a->tmaMode), "fldBool", 2004, "addField"},
      {"mbr_type_string", offset_in(a, &a->cardName), "fldString", 2001, "addField"},
      {"mbr_type_generic", offset_in(a, &a->sid), "fldNumber", 2000, "addField"},
  };
  const row_case status_rows[] = {
      {"mbr_type_Raw", offset_in(s, &s->accessPoint), "fldRstRaw", 2010, "addReadOnlyField"},
      {"mbr_type_Raw", offset_in(s, &s->backbone), "fldRstRaw", 2011, "addReadOnlyField"},
      {"mbr_type_generic", offset_in(s, &s->registered), "fldBool", 2012, "addReadOnlyField"},
  };
  struct map_case {
    IObject* object;
    bool interface_fields;
    std::vector<row_case> rows;
  };
  const map_case maps[] = {
      {a, true, std::vector<row_case>(std::begin(interface_rows), std::end(interface_rows))},
      {s, false, std::vector<row_case>(std::begin(status_rows), std::end(status_rows))},
  };
  for (const map_case& m : maps) {
    SCOPED_TRACE(m.object->objtype());
    // Taken after the window is open, so its calls are left out. A packer is built once, on first
    // request, so nothing before this loop may call getPacker, pack or unpack on these objects, or
    // the expected list of calls would not appear.
    unsigned int from = corvane::record_size();
    IPacker* packer = m.object->getPacker();
    ASSERT_NE(packer, nullptr);
    std::vector<event> seen = calls_since(from);

    std::vector<std::string> expected = {"createPacker"};
    if (m.interface_fields) expected.push_back("addInterfaceFields");
    for (const row_case& r : m.rows) {
      expected.insert(expected.end(), {r.type, "init", r.maker, r.add, "destroy"});
    }
    ASSERT_EQ(names_of(seen), expected);
    EXPECT_EQ(record_view::nth(seen, "createPacker").result, packer);
    // Index of the first row's first call. For the interface, createPacker is 0 and
    // addInterfaceFields is 1, so rows start at 2 and take five calls each: seven rows make 37
    // calls. The status map starts at 1 and makes 16. The comparison of names above guarantees
    // that these indexes exist.
    unsigned int at = m.interface_fields ? 2 : 1;
    if (m.interface_fields) {
      EXPECT_EQ(record_view::nth(seen, "addInterfaceFields").target, packer);
    }
    for (const row_case& r : m.rows) {
      SCOPED_TRACE(r.maker + std::string(" ") + std::to_string(r.number));
      const event& type = seen[at];
      const event& init = seen[at + 1];
      const event& field = seen[at + 2];
      const event& add = seen[at + 3];
      const event& destroy = seen[at + 4];
      at += 5;
      if (std::string(r.type) == "mbr_type_generic") {
        // A generic type is asked for by size in bytes: 1 for the boolean members and 4 for the
        // numbers.
        EXPECT_EQ(type.numbers[0], std::string(r.maker) == "fldBool" ? 1u : 4u);
      }
      EXPECT_EQ(init.arg2, type.result) << "the member's type";
      EXPECT_EQ(init.numbers[0], r.offset);
      // The init's record address ties the calls of a row together: the field is made from it, and
      // the destroy at the end clears that very record.
      EXPECT_EQ(field.arg, init.arg) << "made from the record just filled";
      EXPECT_EQ(field.numbers[0], r.offset);
      EXPECT_EQ(field.numbers[1], r.number);
      ASSERT_NE(field.result, nullptr);
      EXPECT_EQ(add.target, packer);
      EXPECT_EQ(add.arg, field.result);
      EXPECT_EQ(static_cast<int>(add.numbers[0]), -1);
      EXPECT_EQ(destroy.arg, init.arg) << "the same record cleared";
    }
  }
  corvane::release_window(w);
  corvane::release_object(a, "interface");
}

TEST_F(PluginTest, APackerTheHostDidNotGiveIsAskedForAgain) {
  load_and_start();
  ArlanInterface* a = make_interface();
  corvane::give_null(corvane::create_packer, 1);
  // The failed request must not be remembered as the class's packer, and no field may be added to
  // a null one. The next call then builds the full map.
  EXPECT_EQ(a->getPacker(), nullptr);
  EXPECT_TRUE(record_view::calls("addInterfaceFields").empty());
  IPacker* packer = a->getPacker();
  ASSERT_NE(packer, nullptr);
  EXPECT_EQ(corvane::packer_size(packer), corvane::packer_size(corvane::interface_packer()) + 7);

  IObjectWindow* w = corvane::open_window(a, 0);
  ArlanStatus* s = status_of(w);
  corvane::give_null(corvane::create_packer, 1);
  EXPECT_EQ(s->getPacker(), nullptr);
  IPacker* status_packer = s->getPacker();
  ASSERT_NE(status_packer, nullptr);
  EXPECT_EQ(corvane::packer_size(status_packer), 3u);
  // Two requests for each class, one refused and one granted.
  EXPECT_EQ(record_view::calls("createPacker").size(), 4u);
  corvane::release_window(w);
  corvane::release_object(a, "interface");
}

// ---- The window ----------------------------------------------------------------------

TEST_F(PluginTest, TheTwelveRowsLandOnTheirTabs) {
  load_and_start();
  ArlanInterface* a = make_interface();
  IObjectWindow* w = corvane::open_window(a, 0);
  ASSERT_NE(w, nullptr);
  corvane::window_info info;
  ASSERT_TRUE(corvane::describe_window(w, &info));
  EXPECT_EQ(info.object, a);
  EXPECT_TRUE(info.editable) << "the plug-in passes true";
  EXPECT_TRUE(info.finished);
  ASSERT_EQ(info.tabs, 4u);
  ArlanStatus* s = status_of(w);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getRefCount(), 1) << "the status tab's reference";

  // The largest 32-bit unsigned value, which appears among the recorded numbers of the Card Name
  // and SID rows.
  const unsigned int all = 4294967295u;
  // A member stores a position in its list. A new interface has 0 everywhere, so ARP reads
  // "enabled", while frequency and bitrate read the empty text that stands first in theirs.
  const std::vector<std::string> arps = {"enabled", "disabled", "proxy-arp", "reply-only"};
  const std::vector<std::string> frequencies = {"",         "2412 MHz", "2427 MHz",
                                                "2442 MHz", "2457 MHz", "2465 MHz"};
  const std::vector<std::string> bitrates = {"", "354 kbps", "500 kbps", "1 Mbps", "2 Mbps"};
  const std::vector<std::string> none;
  struct row_case {
    unsigned int tab;
    const char* label;
    const char* maker;
    const void* member;
    const char* note;
    unsigned int numbers[3];
    const std::vector<std::string>* names;
    const char* text;  // for a new interface
  };
  const row_case rows[] = {
      {0, "MAC Address", "roMACAddressView", &a->macAddress, "", {0, 0, 0}, &none,
       "00:00:00:00:00:00"},
      {0, "ARP", "enumView", &a->arp, "", {0, 0, 0}, &arps, "enabled"},
      {1, "Frequency", "enumView", &a->frequency, "", {0, 0, 0}, &frequencies, ""},
      {1, "Bitrate", "enumView", &a->bitrate, "", {0, 0, 0}, &bitrates, ""},
      {1, "TMA Mode", "booleanView", &a->tmaMode, "", {0, 0, 0}, &none, "no"},
      {1, "Card Name", "optStringView", &a->cardName, "", {0, all, 0}, &none, ""},
      {1, "SID", "numberView", &a->sid, "hex", {16, 0, all}, &none, "0"},
      {2, "Registered", "roBooleanView", &s->registered, "", {0, 0, 0}, &none, "no"},
      {2, "Access Point", "roOptMACAddressView", &s->accessPoint, "", {0, 0, 0}, &none, ""},
      {2, "Backbone", "roOptMACAddressView", &s->backbone, "", {0, 0, 0}, &none, ""},
  };
  const char* titles[] = {"General", "Radio", "Status", "Traffic"};
  const corvane::tab_kind kinds[] = {corvane::general_tab, corvane::plain_tab,
                                     corvane::status_tab, corvane::traffic_tab};
  // These add up to the ten entries of `rows`.
  const unsigned int counts[] = {2, 5, 3, 0};
  for (unsigned int t = 0; t < 4; ++t) {
    corvane::tab_info tab;
    ASSERT_TRUE(corvane::window_tab(w, t, &tab));
    EXPECT_STREQ(tab.title, titles[t]);
    EXPECT_EQ(tab.kind, kinds[t]);
    EXPECT_EQ(tab.rows, counts[t]);
  }
  // One running index per tab, so the entries of a tab must stand in `rows` in the order they are
  // shown. TMA Mode, the third entry for tab 1, is checked against row 2 of that tab.
  unsigned int index[4] = {0, 0, 0, 0};
  for (const row_case& c : rows) {
    SCOPED_TRACE(c.label);
    corvane::row_info row;
    ASSERT_TRUE(corvane::window_row(w, c.tab, index[c.tab], &row));
    EXPECT_STREQ(row.label, c.label);
    EXPECT_STREQ(row.maker, c.maker);
    EXPECT_EQ(row.member, c.member);
    EXPECT_STREQ(row.note, c.note);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(row.numbers[n], c.numbers[n]) << "number " << n;
    // Stays empty for a row without an enumeration, which is then compared with `none`.
    std::vector<std::string> names;
    for (unsigned int e = 0; e < corvane::enum_size(row.names); ++e)
      names.push_back(corvane::enum_entry(row.names, e));
    EXPECT_EQ(names, *c.names);
    EXPECT_EQ(row_value(w, c.tab, index[c.tab]), c.text);
    ++index[c.tab];
  }
  // Ownership went to the host: one reference on each view (the window's)
  // and on each enumeration (its view's).
  for (const event& e : record_view::all()) {
    if (e.kind == corvane::call && e.result &&
        (std::string(e.name).find("View") != std::string::npos ||
         std::string(e.name).find("Enum") != std::string::npos)) {
      EXPECT_EQ(static_cast<IBase*>(const_cast<void*>(e.result))->getRefCount(), 1) << e.name;
    }
  }
  corvane::release_window(w);
  corvane::release_object(a, "interface");
}

// createWindow asks the host for everything in the order of its rows: each
// view made (its enumeration first) and then added, the status object new
// and unheld when its tab takes it, the traffic tab, then finish.
TEST_F(PluginTest, TheWindowIsBuiltInTheOrderOfItsRows) {
  load_and_start();
  ArlanInterface* a = make_interface();
  // A second interface serves as the parent, so the pointer recorded for createObjectWindow can be
  // told apart from null and from the interface being shown.
  ArlanInterface* parent = make_interface();
  unsigned int from = corvane::record_size();
  IObjectWindow* w = corvane::open_window(a, parent);
  ASSERT_NE(w, nullptr);
  std::vector<event> seen = calls_since(from);
  const std::vector<std::string> expected = {
      "createObjectWindow", "createGeneralTab",
      "roMACAddressView",   "addView",
      "createArpsEnum",     "enumView",        "addView",
      "addTab",
      "createEnum",         "enumView",        "addView",
      "createEnum",         "enumView",        "addView",
      "booleanView",        "addView",
      "optStringView",      "addView",
      "numberView",         "addView",
      "createStatusTab",
      "roBooleanView",      "addView",
      "roOptMACAddressView", "addView",
      "roOptMACAddressView", "addView",
      "createTrafficTab",   "finish"};
  ASSERT_EQ(names_of(seen), expected);

  const event& made = record_view::nth(seen, "createObjectWindow");
  EXPECT_EQ(made.arg, parent);
  EXPECT_EQ(made.arg2, a);
  EXPECT_TRUE(made.flag);
  EXPECT_EQ(made.result, w);
  // Calls that act on a window must all act on this one. Those without a target, such as the
  // making of a view, are passed over.
  for (const event& e : seen) {
    if (e.name != std::string("createObjectWindow") && e.target) {
      EXPECT_EQ(e.target, w) << e.name;
    }
  }
  EXPECT_EQ(record_view::nth(seen, "createGeneralTab").arg, a);
  EXPECT_EQ(seen.back().name, std::string("finish"));
  EXPECT_EQ(record_view::nth(seen, "createTrafficTab").arg, a) << "the traffic tab shows the interface";
  // The Radio tab is the one added by title; the general, status and traffic tabs each have a call
  // of their own.
  EXPECT_STREQ(record_view::nth(seen, "addTab").text, "Radio");

  // Every view goes to the window right after it is made, with its note;
  // an enumeration goes to the view made right after it.
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].name != std::string("addView")) continue;
    SCOPED_TRACE(seen[i].text);
    // Looking one and two places back stays in range because the list of names was asserted above,
    // and its first addView stands at index 3.
    EXPECT_EQ(seen[i].arg, seen[i - 1].result);
    EXPECT_STREQ(seen[i].note, std::string(seen[i].text) == "SID" ? "hex" : "");
    if (seen[i - 1].name == std::string("enumView")) {
      EXPECT_EQ(seen[i - 1].arg2, seen[i - 2].result);
    }
  }
  // The two tables: the empty text first, each ending in a null entry.
  EXPECT_EQ(table_entries(record_view::nth(seen, "createEnum", 0).arg),
            (std::vector<std::string>{"", "2412 MHz", "2427 MHz", "2442 MHz", "2457 MHz",
                                      "2465 MHz"}));
  EXPECT_EQ(table_entries(record_view::nth(seen, "createEnum", 1).arg),
            (std::vector<std::string>{"", "354 kbps", "500 kbps", "1 Mbps", "2 Mbps"}));

  // The status object reached its tab new: the tab's retain is its first.
  const void* status = record_view::nth(seen, "createStatusTab").arg;
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status, status_of(w));
  int first = record_view::find(corvane::host_retain, "status", status);
  ASSERT_GE(first, 0);
  // A count of 1 after the first retain means the object arrived with none. The tab becomes its
  // sole owner, and releasing the window ends it.
  EXPECT_EQ(corvane::record_at(first).count, 1);
  EXPECT_EQ(record_view::nth(seen, "roBooleanView").arg, &status_of(w)->registered);

  corvane::release_window(w);
  corvane::release_object(parent, "interface");
  corvane::release_object(a, "interface");
}

TEST_F(PluginTest, EachWindowHasItsOwnStatusObjectOverTheSameMembers) {
  load_and_start();
  ArlanInterface* a = make_interface();
  IObjectWindow* first = corvane::open_window(a, 0);
  IObjectWindow* second = corvane::open_window(a, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  ArlanStatus* s1 = status_of(first);
  ArlanStatus* s2 = status_of(second);
  ASSERT_NE(s1, nullptr);
  ASSERT_NE(s2, nullptr);
  EXPECT_NE(s1, s2);
  EXPECT_EQ(record_view::calls("createStatusTab").size(), 2u);

  ASSERT_EQ(corvane::edit_row(first, "Frequency", "2457 MHz"), corvane::edit_done);
  ASSERT_EQ(corvane::edit_row(second, "TMA Mode", "yes"), corvane::edit_done);
  // "2457 MHz" stands at position 4 of the frequency list, counting the empty text as 0. The edits
  // made through either window show in the other because both sets of rows point at the members of
  // the one interface.
  EXPECT_EQ(a->frequency, 4u);
  EXPECT_EQ(row_value(second, 1, 0), "2457 MHz");
  EXPECT_EQ(row_value(first, 1, 2), "yes");

  // Each status object goes with its own window; the interface outlives both.
  IBase* link1 = s1->getOwner();
  corvane::release_window(first);
  EXPECT_GE(record_view::find(corvane::destroy, "owner_link", link1), 0);
  EXPECT_EQ(corvane::owner_link_object(s2->getOwner()), s2);
  EXPECT_EQ(row_value(second, 1, 0), "2457 MHz");
  corvane::release_window(second);
  // Both windows have given back what they held on the interface, leaving the reference taken by
  // make_interface.
  EXPECT_EQ(a->getRefCount(), 1);
  corvane::release_object(a, "interface");
}

TEST_F(PluginTest, NoObjectWindowGivesNoWindow) {
  load_and_start();
  ArlanInterface* a = make_interface();
  // Counted with the interface already made, so an equal count afterwards shows that the refused
  // window left no partly built objects.
  unsigned int alive = corvane::live_objects();
  corvane::clear_record();
  corvane::give_null(corvane::create_object_window, 1);
  EXPECT_EQ(corvane::open_window(a, 0), nullptr);
  std::vector<event> asked = record_view::calls("createObjectWindow");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].forced);
  EXPECT_EQ(asked[0].arg2, a);
  EXPECT_TRUE(asked[0].flag);
  // Nothing else was asked for: no tabs, views, enumerations or status.
  EXPECT_EQ(record_view::of(corvane::call).size(), 1u);
  EXPECT_EQ(corvane::live_objects(), alive);
  EXPECT_EQ(a->getRefCount(), 1);
  corvane::release_object(a, "interface");
}

TEST_F(PluginTest, RouterMessageFillsTheWindowAndAnEditComesBack) {
  load_and_start();
  zm::message in = router_message();
  ArlanInterface* a = make_interface(in);
  ASSERT_TRUE(corvane::unpack(a, in));
  IObjectWindow* w = corvane::open_window(a, 0);
  // The status object has a packer of its own and is filled separately from the same message; each
  // packer picks out the ids it describes.
  ASSERT_TRUE(corvane::unpack(status_of(w), in));
  // Listed in the order the tabs and their rows are walked below, since the comparison goes by
  // position.
  const char* texts[][2] = {
      {"MAC Address", "00:40:96:01:02:03"}, {"ARP", "proxy-arp"},   {"Frequency", "2442 MHz"},
      {"Bitrate", "2 Mbps"},                {"TMA Mode", "yes"},    {"Card Name", "Arlan 655"},
      {"SID", "BEEF"},                      {"Registered", "yes"},
      {"Access Point", "00:40:96:0A:0B:0C"}, {"Backbone", ""},
  };
  std::vector<std::string> shown;
  for (unsigned int t = 0; t < 4; ++t) {
    corvane::tab_info tab;
    corvane::window_tab(w, t, &tab);
    for (unsigned int r = 0; r < tab.rows; ++r) shown.push_back(row_value(w, t, r));
  }
  // An ASSERT, because the next line reads ten entries by index.
  ASSERT_EQ(shown.size(), 10u);
  for (unsigned int i = 0; i < 10; ++i) EXPECT_EQ(shown[i], texts[i][1]) << texts[i][0];

  EXPECT_EQ(corvane::edit_row(w, "SID", "12AB"), corvane::edit_done);
  // The two accepted edits show up in the packed message: the SID text is read as hexadecimal,
  // giving 0x12AB, and "354 kbps" is stored as its position, 1. The two refused edits below must
  // change nothing, so the bitrate is still 1 afterwards.
  EXPECT_EQ(corvane::edit_row(w, "Bitrate", "354 kbps"), corvane::edit_done);
  EXPECT_EQ(corvane::edit_row(w, "Access Point", "00"), corvane::edit_read_only);
  EXPECT_EQ(corvane::edit_row(w, "Bitrate", "11 Mbps"), corvane::edit_bad_value);
  zm::message out;
  ASSERT_TRUE(corvane::pack(a, out, false));
  zm::message expected;
  expected.set(zm::string_id(1), string("wlan1"));
  expected.set(zm::bool_id(0xFE000A), false);
  set_arlan_members(expected, {2u, 3u, 1u, true, "Arlan 655", 0x12ABu});
  EXPECT_EQ(out, expected) << "the writable fields, edited";

  // The router stops reporting the access point: the status forgets it.
  zm::message later;
  later.set(zm::bool_id(2012), false);
  corvane::unpack(status_of(w), later);
  EXPECT_EQ(row_value(w, 2, 1), "");
  EXPECT_EQ(row_value(w, 2, 0), "no");
  corvane::release_window(w);
  corvane::release_object(a, "interface");
}

// Unpacking the opened window fills the interface and the status object
// that the window made, as --set and the window show them.
TEST_F(PluginTest, UnpackingAnOpenedWindowFillsItsStatusToo) {
  load_and_start();
  ArlanInterface* a = make_interface();
  IObjectWindow* w = corvane::open_window(a, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(row_value(w, 2, 0), "no");
  // One call reaches both objects here, where the previous test unpacks the interface and the
  // status separately.
  ASSERT_TRUE(corvane::unpack_window(w, router_message()));
  EXPECT_EQ(row_value(w, 0, 0), "00:40:96:01:02:03");
  EXPECT_EQ(row_value(w, 1, 4), "BEEF");
  EXPECT_EQ(row_value(w, 2, 0), "yes");
  EXPECT_EQ(row_value(w, 2, 1), "00:40:96:0A:0B:0C");

  zm::message later;
  // The same partial message has opposite effects on the two objects: the status address is reset,
  // while the SID, whose field does not reset, keeps its value.
  later.set(zm::bool_id(2012), false);
  ASSERT_TRUE(corvane::unpack_window(w, later));
  EXPECT_EQ(row_value(w, 2, 0), "no");
  EXPECT_EQ(row_value(w, 2, 1), "") << "a status address the router no longer reports";
  EXPECT_EQ(row_value(w, 1, 4), "BEEF") << "the settings stay";
  EXPECT_FALSE(corvane::unpack_window(0, later));
  corvane::release_window(w);
  corvane::release_object(a, "interface");
}

// ---- Unload -------------------------------------------------------------------------

TEST_F(PluginTest, UnloadReleasesThePackersThenTheIcon) {
  load_and_start();
  const void* icon = record_view::calls("loadIcon")[0].result;
  ArlanInterface* a = make_interface();
  // The expected order at unload depends on which packer is made first, so this call must stay
  // ahead of the one for the status.
  IPacker* interface_packer = a->getPacker();
  IObjectWindow* w = corvane::open_window(a, 0);
  IPacker* status_packer = status_of(w)->getPacker();  // made later
  ASSERT_NE(interface_packer, nullptr);
  ASSERT_NE(status_packer, nullptr);
  corvane::release_window(w);
  corvane::release_object(a, "interface");
  // The host's own releases happen in the shutdown. Clearing the record after it leaves just what
  // the module lets go of while it is unloaded.
  corvane::shutdown();
  corvane::clear_record();
  module.unload();

  std::vector<const void*> released;
  for (const event& e : record_view::of(corvane::release)) {
    if (e.target == icon || e.target == interface_packer || e.target == status_packer) {
      // Zero means the module held the last reference, so each release also ends the object.
      EXPECT_EQ(e.count, 0);
      released.push_back(e.target);
    }
  }
  // The pointers are compared as addresses only, since the objects no longer exist.
  std::vector<const void*> order = {status_packer, interface_packer, icon};
  EXPECT_EQ(released, order) << "the later packer first, then the other, then the icon";
  EXPECT_GE(record_view::find(corvane::destroy, "icon", icon), 0);
  EXPECT_EQ(record_view::of(corvane::destroy, "packer").size(), 2u);
}

// Icon and packers are first obtained after a start, so a module that was merely attached holds
// nothing and must pass through its unload without touching the host.
TEST_F(PluginTest, UnloadWithoutAStartReleasesNothing) {
  load();
  corvane::shutdown();
  corvane::clear_record();
  module.unload();
  EXPECT_EQ(corvane::record_size(), 0u) << "no call, retain or release at all";
}

TEST_F(PluginTest, RepeatedCyclesLeaveNothingBehind) {
  for (int cycle = 0; cycle < 5; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    // Loads the module afresh each time round, which also shows that the unload before it left the
    // host able to take the service and the kind again.
    load_and_start();
    zm::message in = router_message();
    ArlanInterface* a = make_interface(in);
    corvane::unpack(a, in);
    IObjectWindow* w1 = corvane::open_window(a, 0);
    IObjectWindow* w2 = corvane::open_window(a, 0);
    corvane::unpack(status_of(w1), in);
    EXPECT_EQ(corvane::edit_row(w2, "Card Name", "Lab"), corvane::edit_done);
    zm::message out;
    corvane::pack(a, out, false);
    corvane::release_window(w1);
    corvane::release_window(w2);
    corvane::release_object(a, "interface");
    unload();
    // Checked inside the loop, so a leak is reported with the cycle in which it first appears.
    EXPECT_EQ(corvane::live_objects(), baseline);
    EXPECT_EQ(corvane::kind_count(), 0u);
  }
  // Every reference the host took on a plug-in's object it gave back.
  int balance = 0;
  for (const event& e : record_view::all()) {
    if (e.kind == corvane::host_retain) ++balance;
    if (e.kind == corvane::host_release) --balance;
  }
  EXPECT_EQ(balance, 0);
}

}  // namespace
