// The host library on its own, driven the way a plug-in drives it, with small
// objects of the test's own: member types and fields, packers and the moves
// to and from messages, windows with their tabs, views and edits,
// enumerations, services and kinds, the host's Interface operations, icons
// and the test controls.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "tests/corvane/arlan_icon.h"
#include "tests/corvane/record_view.h"
#include "tests/message/message_printer.h"

#ifdef _WIN32
#include <windows.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with the macro tested above, Clang through __has_feature. The
// __has_feature test sits in an #if of its own because a preprocessor without that operator could
// not parse it even behind a defined() check on the same line.
#define ARLAN_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARLAN_COUNTS_ALLOCATIONS 1
#endif
#endif
#ifdef ARLAN_COUNTS_ALLOCATIONS
// The sanitizer runtime calls these on every allocation of every module.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#endif

namespace {

// An object with one member of every kind a view or field binds to. It takes
// its counting, owner and id from Interface, as a plug-in's objects do, and
// notes its destruction.
class probe : public Interface {
 public:
  // Runs on over the whole test program and is not reset between tests, so a test saves the value
  // first and compares against that plus the number of objects it expects to go.
  static int destroyed;

  // The text has the form of a function signature with the class name inside. The rendering test
  // expects the heading "Window: probe" for a window over this object.
  const char* objtype() override { return "virtual const char* probe::objtype()"; }
  // Null until a test sets the member, which is how the object-moves test gets its refusal for an
  // object with no packer.
  IPacker* getPacker() override { return packer; }

  // The probe neither retains nor releases it. The test that sets it holds the reference and gives
  // it back itself.
  IPacker* packer = 0;
  vector<unsigned char> mac;
  Number number = 0;
  // In full_window both the "Size" and the "ARP" row bind here, so one value shows as two texts: 2
  // reads "large" in one and "proxy-arp" in the other, and an edit of either row changes both.
  Number choice = 0;
  // Bound twice in full_window, as the editable "Enabled" row and the read-only "Locked" row, so
  // both follow the same value.
  Bool flag = 0;
  unsigned short word = 0;
  string text;

 protected:
  // Protected, so a probe can live only on the heap and ends through release, not through a delete
  // in a test or by leaving a scope.
  ~probe() override { ++destroyed; }
};

int probe::destroyed = 0;

// Byte distance from the start of the probe to one of its members, the form in which a member
// record names a field. Worked out on a live object because offsetof is only conditionally
// supported for a class with virtual functions.
unsigned int offset_of(const probe* p, const void* member) {
  return static_cast<unsigned int>(static_cast<const char*>(member) -
                                   reinterpret_cast<const char*>(p));
}

// A plain Interface, to reach the host's out-of-line operations.
class plain_interface : public Interface {
 public:
  // Passes on the host's own text, so the type queries on this class answer "Interface" rather
  // than a name of the test's own.
  const char* objtype() override { return Interface::objtype(); }
};

// The counting of a test object made on the heap: it deletes itself at its
// last release.
template <class Base>
class counted_probe : public Base {
 public:
  void retain() override { ++count; }
  void release() override {
    if (--count > 0) return;
    count = 0;
    delete this;
  }
  int getRefCount() override { return count; }

  int count = 0;
};

// A status object that is no interface: its first member sits where an
// Interface keeps its name.
class status_probe : public counted_probe<IObject> {
 public:
  IBase* getOwner() override { return owner; }
  void setOwner(IBase* p) override {
    if (p) p->retain();
    if (owner) owner->release();
    owner = p;
  }
  int getId() override { return 0; }
  void setId(int) override {}
  const char* objtype() override { return "virtual const char* status_probe::objtype()"; }
  IPacker* getPacker() override { return 0; }

  vector<unsigned char> address;
  IBase* owner = 0;

 protected:
  ~status_probe() override {
    if (owner) owner->release();
  }
};

class service_probe : public counted_probe<IService> {
 public:
  static int destroyed;
  void start() override { ++starts; }
  void notifyA() override {}
  void notifyB() override {}
  void notifyC() override {}

  int starts = 0;

 protected:
  ~service_probe() override { ++destroyed; }
};

int service_probe::destroyed = 0;

// Hands out a new object with no reference taken. The test of interfaces made through a kind
// expects a count of 1 afterwards, so that reference is the host's doing. The registration test
// compares this function's address with the stored factory.
void* make_probe(const zm::message&) { return new plain_interface; }

// Reads one row as the host would show it. The buffer holds 127 characters and the terminator,
// enough for the short rows compared here; the long values of the allocation test are measured
// with a null buffer instead.
std::string row_value(const IObjectWindow* w, unsigned int tab, unsigned int row) {
  char text[128];
  corvane::row_text(w, tab, row, text, sizeof text);
  return text;
}

std::string render(const IObjectWindow* w) {
  // The first call, with no buffer, only measures. The length it returns leaves out the
  // terminator, so one more byte is reserved for the second call to write it, and the resize below
  // drops that byte again; without it the string would end in a stray zero and match no expected
  // text.
  std::string text(corvane::render_window(w, 0, 0) + 1, '\0');
  corvane::render_window(w, &text[0], static_cast<unsigned int>(text.size()));
  text.resize(text.size() - 1);
  return text;
}

// Brackets each test with a leak check. The host's controls, record and live objects are shared by
// the whole program, so a test starts from a cleared state and must give back what it made before
// TearDown compares the counts.
class HostTest : public ::testing::Test {
 protected:
  // Forced nulls and events left by an earlier test are dropped first. The baseline is a count of
  // live objects, so what was already alive is not blamed on this test.
  void SetUp() override {
    corvane::reset_controls();
    corvane::clear_record();
    baseline = corvane::live_objects();
  }
  void TearDown() override {
    // Must come before the count is compared: the host keeps registered services until shutdown
    // and they would look like leaks. The record is read last, so destructions made by shutdown
    // itself are checked as well.
    corvane::shutdown();
    corvane::reset_controls();
    EXPECT_EQ(corvane::live_objects(), baseline) << "host objects left alive";
    for (const std::string& p : record_view::destruction_problems()) ADD_FAILURE() << p;
  }

  // A member record filled as a plug-in fills it.
  member filled(unsigned int offset, member_type* type) {
    // The caller owes the record a destroy once the field maker has run. The field does not need
    // the record afterwards: the tests destroy it first and only then add or inspect the field.
    member m;
    init(m, offset, type);
    return m;
  }

  unsigned int baseline = 0;
};

// ---- The record ----------------------------------------------------------------

// Events stay where they were recorded while thousands more are added, so a
// reference taken early still reads the same event.
TEST_F(HostTest, RecordedEventsDoNotMoveAsTheRecordGrows) {
  // Called only to put a known event at index 0; the returned type is not used.
  mbr_type_generic(4);
  ASSERT_EQ(corvane::record_size(), 1u);
  // Kept as a reference, not a copy, so that the last checks read the original storage. A record
  // that moved its events while growing would fail the address comparison: 1 event plus 10000 more
  // makes 10001, the last at index 10000.
  const corvane::event& first = corvane::record_at(0);
  const corvane::event* const where = &first;
  for (int i = 0; i < 10000; ++i) mbr_type_string();
  ASSERT_EQ(corvane::record_size(), 10001u);
  EXPECT_EQ(&corvane::record_at(0), where);
  EXPECT_STREQ(first.name, "mbr_type_generic");
  EXPECT_STREQ(corvane::record_at(10000).name, "mbr_type_string");
}

// ---- Member types and fields -------------------------------------------------

TEST_F(HostTest, FieldMakersAcceptOnlyMembersOfTheirKind) {
  struct maker_case {
    const char* maker;
    member_type* type;
    bool fits;
  };
  // Each maker takes a different id type, so they cannot share one function pointer; the name
  // picks the call. All of them use the number 5, which the record is checked for below, and a
  // name not matched here falls through to fldString.
  auto make = [](const char* maker, const member& m) -> IField* {
    std::string name = maker;
    if (name == "fldRaw") return fldRaw(m, zm::raw_id(5));
    if (name == "fldRstRaw") return fldRstRaw(m, zm::raw_id(5));
    if (name == "fldNumber") return fldNumber(m, zm::u32_id(5));
    if (name == "fldBool") return fldBool(m, zm::bool_id(5));
    return fldString(m, zm::string_id(5));
  };
  // A number field takes members of 1, 2 or 4 bytes. Size 8 is a different refusal from sizes 3
  // and 0: mbr_type_generic(8) does give a type that can be described, and it is fldNumber that
  // turns it down.
  const maker_case cases[] = {
      {"fldRaw", mbr_type_Raw(), true},         {"fldRaw", mbr_type_string(), false},
      {"fldRstRaw", mbr_type_Raw(), true},      {"fldRstRaw", mbr_type_generic(4), false},
      {"fldNumber", mbr_type_generic(1), true}, {"fldNumber", mbr_type_generic(2), true},
      {"fldNumber", mbr_type_generic(4), true}, {"fldNumber", mbr_type_generic(8), false},
      {"fldNumber", mbr_type_Raw(), false},     {"fldBool", mbr_type_generic(1), true},
      {"fldBool", mbr_type_generic(4), true},   {"fldBool", mbr_type_string(), false},
      {"fldString", mbr_type_string(), true},   {"fldString", mbr_type_generic(4), false},
  };
  for (const maker_case& c : cases) {
    corvane::member_type_info type;
    ASSERT_TRUE(corvane::describe_member_type(c.type, &type));
    SCOPED_TRACE(std::string(c.maker) + " over " + type.name);
    member m = filled(12, c.type);
    IField* f = make(c.maker, m);
    destroy(m);
    EXPECT_EQ(f != 0, c.fits);
    // A refused call is recorded too, with a null result, so the event has to exist in both
    // outcomes. Its numbers are the member offset, 12, and the id number, 5.
    std::vector<corvane::event> made = record_view::calls(c.maker);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back().result, f);
    EXPECT_EQ(made.back().numbers[0], 12u);
    EXPECT_EQ(made.back().numbers[1], 5u);
    if (f) {
      // A new field has no owner yet. Taking a reference and dropping it destroys the field, which
      // would otherwise be counted as left alive in TearDown.
      f->retain();
      f->release();
    }
  }
}

TEST_F(HostTest, MemberTypesAreSharedAndSizesOutsideTheSetGiveNull) {
  // Compares addresses: two requests for the same size must give the same object, so callers have
  // nothing to release.
  EXPECT_EQ(mbr_type_generic(4), mbr_type_generic(4));
  EXPECT_NE(mbr_type_generic(4), mbr_type_generic(1));
  EXPECT_EQ(mbr_type_string(), mbr_type_string());
  EXPECT_EQ(mbr_type_generic(3), nullptr);
  EXPECT_EQ(mbr_type_generic(0), nullptr);
  corvane::member_type_info info;
  ASSERT_TRUE(corvane::describe_member_type(mbr_type_generic(2), &info));
  EXPECT_EQ(info.kind, corvane::integer_member);
  EXPECT_EQ(info.size, 2u);
  ASSERT_TRUE(corvane::describe_member_type(mbr_type_Raw(), &info));
  EXPECT_EQ(info.kind, corvane::raw_member);
  EXPECT_FALSE(corvane::describe_member_type(nullptr, &info));
}

TEST_F(HostTest, FieldsNeedARecordThatInitFilledAndDestroyHasNotCleared) {
  member m = filled(8, mbr_type_generic(4));
  destroy(m);
  EXPECT_EQ(fldNumber(m, zm::u32_id(1)), nullptr);

  // Offset and type are valid here, so the refusal can only come from the host member, which init
  // would have filled. Setting the visible members by hand is not enough to make a usable record.
  member never;
  never.offset = 8;
  never.type = mbr_type_generic(4);
  never.host = 0;
  EXPECT_EQ(fldNumber(never, zm::u32_id(1)), nullptr);
}

// ---- Packers -----------------------------------------------------------------

TEST_F(HostTest, PackerPositionsFollowTheIntOfAddField) {
  IPacker* p = createPacker();
  ASSERT_NE(p, nullptr);
  p->retain();
  // The number serves as both the member offset and the id number, so a field can be recognised by
  // either when the packer is read back.
  auto add = [&](unsigned int number, int where, bool read_only) {
    member m = filled(number, mbr_type_generic(4));
    IField* f = fldNumber(m, zm::u32_id(number));
    destroy(m);
    if (read_only) p->addReadOnlyField(f, where);
    else p->addField(f, where);
  };
  add(1, -1, false);  // 1
  add(2, -1, true);   // 1 2
  add(3, 0, false);   // 3 1 2
  add(4, 2, false);   // 3 1 4 2
  // A position past the end appends, and so does a negative one other than -1. Inserting at 99
  // into four fields therefore gives index 4, and -7 after it gives index 5.
  add(5, 99, true);   // 3 1 4 2 5
  add(6, -7, false);  // 3 1 4 2 5 6
  const unsigned int order[] = {3, 1, 4, 2, 5, 6};
  const bool read_only[] = {false, false, false, true, true, false};
  ASSERT_EQ(corvane::packer_size(p), 6u);
  for (unsigned int i = 0; i < 6; ++i) {
    corvane::field_info f;
    ASSERT_TRUE(corvane::packer_field(p, i, &f));
    EXPECT_EQ(f.number, order[i]) << "at " << i;
    // An id is the number combined with a tag for its kind, which is why equal numbers of
    // different kinds do not collide.
    EXPECT_EQ(f.id, order[i] | zm::u32_tag);
    EXPECT_EQ(f.read_only, read_only[i]) << "at " << i;
  }
  // A null field is ignored.
  p->addField(nullptr, -1);
  EXPECT_EQ(corvane::packer_size(p), 6u);
  p->release();
}

TEST_F(HostTest, PackerKeepsItsFieldsAndReleasesThemWithItself) {
  IPacker* p = createPacker();
  p->retain();
  member m = filled(0, mbr_type_Raw());
  IField* f = fldRaw(m, zm::raw_id(9));
  destroy(m);
  p->addField(f, -1);
  // The packer's reference is the only one, as the test took none. Releasing the packer must
  // therefore end the field, and the event's target shows that it was this one.
  EXPECT_EQ(f->getRefCount(), 1);
  p->release();
  std::vector<corvane::event> ends = record_view::of(corvane::destroy, "field");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].target, f);
}

// A struct with a member of every kind, described by a packer built the way
// a plug-in builds one.
struct record_fixture {
  vector<unsigned char> configured;  // fldRaw, writable
  vector<unsigned char> reported;    // fldRstRaw, read-only
  Number number = 0;                 // fldNumber
  Bool flag = 0;                     // fldBool
  unsigned short word = 0;           // fldNumber over 2 bytes
  string text;                       // fldString
};

// Runs the moves over one packer whose fields have the ids 10 to 15 in the order of the struct.
// Only the raw field 11 is added as read-only, and the tests tell the two kinds of pack apart by
// it.
class PackTest : public HostTest {
 protected:
  void SetUp() override {
    // The base goes first so that the baseline is taken before the packer and its fields exist.
    // TearDown mirrors this: the packer is released before the base compares the counts.
    HostTest::SetUp();
    packer = createPacker();
    packer->retain();
    add(fldRaw, offsetof(record_fixture, configured), mbr_type_Raw(), zm::raw_id(10), false);
    add(fldRstRaw, offsetof(record_fixture, reported), mbr_type_Raw(), zm::raw_id(11), true);
    add(fldNumber, offsetof(record_fixture, number), mbr_type_generic(4), zm::u32_id(12), false);
    add(fldBool, offsetof(record_fixture, flag), mbr_type_generic(1), zm::bool_id(13), false);
    add(fldNumber, offsetof(record_fixture, word), mbr_type_generic(2), zm::u32_id(14), false);
    add(fldString, offsetof(record_fixture, text), mbr_type_string(), zm::string_id(15), false);
  }
  void TearDown() override {
    packer->release();
    HostTest::TearDown();
  }

  // Id is deduced from the maker and from the id argument alike, so a mismatched pair, such as
  // fldBool with a u32_id, does not compile.
  template <class Id>
  void add(IField* (*maker)(const member&, Id), size_t offset, member_type* type, Id id,
           bool read_only) {
    member m = filled(static_cast<unsigned int>(offset), type);
    IField* f = maker(m, id);
    destroy(m);
    if (read_only) packer->addReadOnlyField(f, -1);
    else packer->addField(f, -1);
  }

  static vector<unsigned char> bytes(std::initializer_list<unsigned char> b) {
    return vector<unsigned char>(b.begin(), b.end());
  }

  IPacker* packer = 0;
};

TEST_F(PackTest, MessageFieldsLandInTheirMembers) {
  zm::message m;
  m.set(zm::raw_id(10), bytes({1, 2, 3}));
  m.set(zm::raw_id(11), bytes({4, 5}));
  m.set(zm::u32_id(12), 0xDEADBEEFu);
  m.set(zm::bool_id(13), true);
  m.set(zm::u32_id(14), 0x12345u);  // wider than the 2-byte member: the low bytes
  m.set(zm::string_id(15), string("card"));
  m.set(zm::u32_id(10), 77u);  // same number, other kind: no member of ours

  record_fixture r;
  // The fields are found by full id, kind included: raw 10 fills configured, while u32 10 matches
  // nothing. For the 2-byte member the value 0x12345 is cut to its low 16 bits, 0x2345.
  corvane::unpack_with(packer, &r, m);
  EXPECT_EQ(r.configured, bytes({1, 2, 3}));
  EXPECT_EQ(r.reported, bytes({4, 5}));
  EXPECT_EQ(r.number, 0xDEADBEEFu);
  EXPECT_EQ(r.flag, 1);
  EXPECT_EQ(r.word, 0x2345);
  EXPECT_STREQ(r.text.c_str(), "card");
}

TEST_F(PackTest, AbsentFieldsKeepTheirMembersExceptResetRaw) {
  record_fixture r;
  r.configured = bytes({9, 9});
  r.reported = bytes({8, 8});
  r.number = 5;
  r.flag = 1;
  r.text = "kept";
  // An empty message is the extreme case of absent fields. A missing field means "leave the member
  // as it is", except for fldRstRaw, where it means "no bytes".
  corvane::unpack_with(packer, &r, zm::message());
  EXPECT_EQ(r.configured, bytes({9, 9})) << "fldRaw keeps its bytes";
  EXPECT_EQ(r.reported.size(), 0u) << "fldRstRaw is emptied";
  EXPECT_EQ(r.number, 5u);
  EXPECT_EQ(r.flag, 1);
  EXPECT_STREQ(r.text.c_str(), "kept");
}

TEST_F(PackTest, PackWritesWritableFieldsOrAllOfThem) {
  record_fixture r;
  r.configured = bytes({1});
  r.reported = bytes({2});
  r.number = 300;
  r.flag = 1;
  r.word = 0xBEEF;
  r.text = "x";

  zm::message writable;
  // With false the read-only field 11 is left out. Comparing whole messages checks that too, since
  // one extra field would make them unequal.
  corvane::pack_with(packer, &r, writable, false);
  zm::message expected;
  expected.set(zm::raw_id(10), bytes({1}));
  expected.set(zm::u32_id(12), 300u);
  expected.set(zm::bool_id(13), true);
  expected.set(zm::u32_id(14), 0xBEEFu);
  expected.set(zm::string_id(15), string("x"));
  EXPECT_EQ(writable, expected);

  zm::message all;
  corvane::pack_with(packer, &r, all, true);
  // The expected message grows by the one read-only field. It is set last here although the packer
  // holds it second, and the messages must still compare equal.
  expected.set(zm::raw_id(11), bytes({2}));
  EXPECT_EQ(all, expected);

  // And back: what pack wrote, unpack reads into an empty record.
  record_fixture copy;
  corvane::unpack_with(packer, &copy, all);
  EXPECT_EQ(copy.configured, r.configured);
  EXPECT_EQ(copy.reported, r.reported);
  EXPECT_EQ(copy.number, r.number);
  EXPECT_EQ(copy.word, r.word);
  EXPECT_EQ(copy.flag, r.flag);
  EXPECT_STREQ(copy.text.c_str(), "x");
}

TEST_F(HostTest, ObjectMovesGoThroughTheObjectsPacker) {
  probe* p = new probe;
  p->retain();
  EXPECT_FALSE(corvane::unpack(p, zm::message())) << "no packer";
  p->packer = createPacker();
  // The probe does not hold its packer, so the test keeps this reference for as long as the packer
  // is used and releases it at the end.
  p->packer->retain();
  member m = filled(offset_of(p, &p->number), mbr_type_generic(4));
  p->packer->addField(fldNumber(m, zm::u32_id(3)), -1);
  destroy(m);

  zm::message in;
  in.set(zm::u32_id(3), 42u);
  EXPECT_TRUE(corvane::unpack(p, in));
  EXPECT_EQ(p->number, 42u);
  zm::message out;
  EXPECT_TRUE(corvane::pack(p, out, false));
  EXPECT_EQ(out, in);
  // One request per move: the unpack refused for want of a packer, the unpack that worked and the
  // pack. The host asks the object each time and does not remember the answer.
  EXPECT_EQ(record_view::of(corvane::host_call, "getPacker").size(), 3u);

  p->packer->release();
  p->release();
}

// ---- Windows and views --------------------------------------------------------

class WindowTest : public HostTest {
 protected:
  // The probe is made after the base has taken the baseline and is released before the base
  // compares. A window keeps a reference to its object, so each test has to release its window
  // before TearDown.
  void SetUp() override {
    HostTest::SetUp();
    object = new probe;
    object->retain();
  }
  void TearDown() override {
    object->release();
    HostTest::TearDown();
  }

  // A finished window over the probe with one view of each kind.
  IObjectWindow* full_window(bool editable) {
    // Entry 0 is the empty text and the null pointer ends the table, so the values 0, 1 and 2 show
    // as "", "small" and "large".
    static const char* const sizes[] = {"", "small", "large", 0};
    IObjectWindow* w = createObjectWindow(0, object, editable);
    w->retain();
    // Order decides the layout: a view goes to the tab opened last. The two views after this call
    // belong to General and the five after addTab to Settings; the traffic tab follows them and
    // stays without rows.
    createGeneralTab(w, object);
    w->addView(roMACAddressView(string("MAC"), &object->mac), string(""));
    w->addView(enumView(string("Size"), &object->choice, createEnum(sizes)), string(""));
    w->addTab(string("Settings"));
    // The numbers are the base for showing and parsing, then the smallest and largest value an
    // edit may set, so "f" (15) is refused and "FF" (255) accepted.
    w->addView(numberView(string("Level"), &object->number, 16, 0x10, 0xFFFF), string("hex"));
    w->addView(booleanView(string("Enabled"), &object->flag), string(""));
    // Accepts 2 to 5 characters or none at all: "a" and "abcdef" are refused, while the empty text
    // clears the name.
    w->addView(optStringView(string("Name"), &object->text, 2, 5), string(""));
    w->addView(enumView(string("ARP"), &object->choice, createArpsEnum()), string(""));
    w->addView(roBooleanView(string("Locked"), &object->flag), string(""));
    createTrafficTab(w, object);
    w->finish();
    // The caller owns the reference taken above and gives it back with corvane::release_window.
    return w;
  }

  probe* object = 0;
};

TEST_F(WindowTest, ViewsLandOnTheTabOpenedLast) {
  IObjectWindow* w = full_window(true);
  corvane::window_info info;
  ASSERT_TRUE(corvane::describe_window(w, &info));
  EXPECT_EQ(info.object, object);
  EXPECT_TRUE(info.editable);
  EXPECT_TRUE(info.finished);
  ASSERT_EQ(info.tabs, 3u);

  struct tab_case {
    const char* title;
    corvane::tab_kind kind;
    std::vector<std::string> labels;
  };
  const tab_case tabs[] = {
      {"General", corvane::general_tab, {"MAC", "Size"}},
      {"Settings", corvane::plain_tab, {"Level", "Enabled", "Name", "ARP", "Locked"}},
      {"Traffic", corvane::traffic_tab, {}},
  };
  for (unsigned int t = 0; t < 3; ++t) {
    corvane::tab_info tab;
    ASSERT_TRUE(corvane::window_tab(w, t, &tab));
    EXPECT_STREQ(tab.title, tabs[t].title);
    EXPECT_EQ(tab.kind, tabs[t].kind);
    ASSERT_EQ(tab.rows, tabs[t].labels.size());
    for (unsigned int r = 0; r < tab.rows; ++r) {
      corvane::row_info row;
      ASSERT_TRUE(corvane::window_row(w, t, r, &row));
      EXPECT_EQ(row.label, tabs[t].labels[r]);
    }
  }
  corvane::row_info level;
  ASSERT_TRUE(corvane::window_row(w, 1, 0, &level));
  EXPECT_STREQ(level.maker, "numberView");
  EXPECT_STREQ(level.note, "hex");
  EXPECT_EQ(level.member, &object->number);
  // The view's numeric arguments in the order numberView took them: the base at index 0 and the
  // upper limit at index 2.
  EXPECT_EQ(level.numbers[0], 16u);
  EXPECT_EQ(level.numbers[2], 0xFFFFu);
  corvane::release_window(w);
}

TEST_F(WindowTest, RowsShowTheirMembers) {
  IObjectWindow* w = full_window(true);
  struct text_case {
    unsigned int tab, row;
    const char* empty;   // a new probe
    const char* filled;  // after the members below are set
  };
  // An empty MAC vector shows as six zero bytes, but a filled one shows exactly the bytes it has,
  // here five. The two enumeration rows, tab 0 row 1 and tab 1 row 3, read the same member through
  // different tables.
  const text_case cases[] = {
      {0, 0, "00:00:00:00:00:00", "00:0B:6C:FF:01"},
      {0, 1, "", "large"},
      {1, 0, "0", "BEEF"},
      {1, 1, "no", "yes"},
      {1, 2, "", "abc"},
      {1, 3, "enabled", "proxy-arp"},
  };
  for (const text_case& c : cases) EXPECT_EQ(row_value(w, c.tab, c.row), c.empty);
  // Replaces the vector's contents after the window was built. The view is bound to the vector
  // itself, not to its bytes, so the next read follows the new buffer.
  object->mac = vector<unsigned char>(5);
  const unsigned char mac[] = {0x00, 0x0B, 0x6C, 0xFF, 0x01};
  memcpy(object->mac.first, mac, 5);
  object->choice = 2;
  object->number = 0xBEEF;
  object->flag = 1;
  object->text = "abc";
  for (const text_case& c : cases) EXPECT_EQ(row_value(w, c.tab, c.row), c.filled);

  // Past the end of a table there is no text to show, so the row falls back to the number.
  object->choice = 9;  // past both tables
  EXPECT_EQ(row_value(w, 0, 1), "9");
  EXPECT_EQ(row_value(w, 1, 3), "9");
  corvane::release_window(w);
}

TEST_F(WindowTest, EditsParseAsTheRowShowsAndCheckRanges) {
  IObjectWindow* w = full_window(true);
  struct edit_case {
    const char* label;
    const char* value;
    corvane::edit_result result;
    unsigned int tab, row;
    const char* shown;  // the row afterwards
  };
  // The cases run in order on one window, so the shown text depends on the earlier ones. After
  // "0x00ff" the Level row stays "FF" through five refusals, and the unknown label at the end
  // still finds it so. A refused edit must leave the member untouched.
  const edit_case cases[] = {
      {"Level", "1A2B", corvane::edit_done, 1, 0, "1A2B"},
      {"Level", "0x00ff", corvane::edit_done, 1, 0, "FF"},
      {"Level", "f", corvane::edit_out_of_range, 1, 0, "FF"},        // below 0x10
      {"Level", "10000", corvane::edit_out_of_range, 1, 0, "FF"},    // above 0xFFFF
      {"Level", "123456789AB", corvane::edit_out_of_range, 1, 0, "FF"},  // past 32 bits
      {"Level", "12G", corvane::edit_bad_value, 1, 0, "FF"},
      {"Level", "", corvane::edit_bad_value, 1, 0, "FF"},
      {"Enabled", "yes", corvane::edit_done, 1, 1, "yes"},
      {"Enabled", "off", corvane::edit_done, 1, 1, "no"},
      {"Enabled", "maybe", corvane::edit_bad_value, 1, 1, "no"},
      {"Name", "abcde", corvane::edit_done, 1, 2, "abcde"},
      {"Name", "a", corvane::edit_out_of_range, 1, 2, "abcde"},
      {"Name", "abcdef", corvane::edit_out_of_range, 1, 2, "abcde"},
      {"Name", "", corvane::edit_done, 1, 2, ""},  // optional: may be empty
      {"Size", "small", corvane::edit_done, 0, 1, "small"},
      {"Size", "huge", corvane::edit_bad_value, 0, 1, "small"},
      {"ARP", "reply-only", corvane::edit_done, 1, 3, "reply-only"},
      {"MAC", "00:01", corvane::edit_read_only, 0, 0, "00:00:00:00:00:00"},
      {"Locked", "yes", corvane::edit_read_only, 1, 4, "no"},
      {"Missing", "1", corvane::edit_unknown_label, 1, 0, "FF"},
  };
  for (const edit_case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " = " + c.value);
    EXPECT_EQ(corvane::edit_row(w, c.label, c.value), c.result);
    EXPECT_EQ(row_value(w, c.tab, c.row), c.shown);
  }
  corvane::release_window(w);
}

// Each row tells what it shows and how it takes an edit; in a read-only
// window no row takes one.
TEST_F(WindowTest, RowsTellTheirKindAndHowTheyTakeEdits) {
  using corvane::row_input;
  using corvane::row_kind;
  struct kind_case {
    unsigned int tab, row;
    row_kind kind;
    row_input input;
  };
  const kind_case cases[] = {
      {0, 0, row_kind::mac_address, row_input::none},
      {0, 1, row_kind::choice, row_input::choice},
      {1, 0, row_kind::number, row_input::text},
      {1, 1, row_kind::flag, row_input::flag},
      {1, 2, row_kind::text, row_input::text},
      {1, 3, row_kind::choice, row_input::choice},
      {1, 4, row_kind::flag, row_input::none},  // roBooleanView
  };
  for (bool editable : {true, false}) {
    IObjectWindow* w = full_window(editable);
    for (const kind_case& c : cases) {
      SCOPED_TRACE(testing::Message() << "tab " << c.tab << " row " << c.row << " editable "
                                      << editable);
      corvane::row_info row;
      ASSERT_TRUE(corvane::window_row(w, c.tab, c.row, &row));
      EXPECT_EQ(row.kind, c.kind);
      EXPECT_EQ(row.input, editable ? c.input : row_input::none);
    }
    corvane::release_window(w);
  }
  IObjectWindow* w = createObjectWindow(0, object, true);
  w->retain();
  w->addView(roOptMACAddressView(string("Peer"), &object->mac), string(""));
  corvane::row_info row;
  ASSERT_TRUE(corvane::window_row(w, 0, 0, &row));
  EXPECT_EQ(row.kind, corvane::row_kind::optional_mac_address);
  EXPECT_EQ(row.input, corvane::row_input::none);
  corvane::release_window(w);
}

// Several edits go in together or not at all: one refused edit anywhere in
// the list leaves every member as it was, and says which edit it was.
TEST_F(WindowTest, EditsOfSeveralRowsAreAllOrNothing) {
  IObjectWindow* w = full_window(true);
  object->number = 0x20;
  object->text = "abc";
  struct batch_case {
    std::vector<corvane::row_edit> edits;
    corvane::edit_result result;
    unsigned int refused;
  };
  const batch_case refusals[] = {
      {{{"Level", "1A2B"}, {"Enabled", "yes"}, {"Name", "a"}}, corvane::edit_out_of_range, 2},
      {{{"Size", "large"}, {"Level", "12G"}, {"Enabled", "yes"}}, corvane::edit_bad_value, 1},
      {{{"Enabled", "on"}, {"Nothing", "1"}}, corvane::edit_unknown_label, 1},
      {{{"MAC", "00:01"}, {"Level", "1A2B"}}, corvane::edit_read_only, 0},
      // The first refusal counts, not the worst.
      {{{"Level", "1A2B"}, {"Size", "huge"}, {"Locked", "yes"}}, corvane::edit_bad_value, 1},
  };
  for (const batch_case& c : refusals) {
    SCOPED_TRACE(c.edits[c.refused].label);
    unsigned int refused = 99;
    EXPECT_EQ(corvane::edit_rows(w, c.edits.data(), static_cast<unsigned int>(c.edits.size()),
                                 &refused),
              c.result);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(object->number, 0x20u);
    EXPECT_EQ(object->flag, 0);
    EXPECT_EQ(object->choice, 0u);
    EXPECT_STREQ(object->text.c_str(), "abc");
  }

  // All good: every edit is stored, and a row edited twice keeps the last.
  const corvane::row_edit good[] = {
      {"Level", "1A2B"}, {"Enabled", "yes"}, {"Name", "abcde"}, {"Size", "small"}, {"Size", "large"}};
  unsigned int refused = 99;
  EXPECT_EQ(corvane::edit_rows(w, good, 5, &refused), corvane::edit_done);
  EXPECT_EQ(refused, 99u) << "untouched when nothing is refused";
  EXPECT_EQ(object->number, 0x1A2Bu);
  EXPECT_EQ(object->flag, 1);
  EXPECT_STREQ(object->text.c_str(), "abcde");
  EXPECT_EQ(row_value(w, 0, 1), "large");
  EXPECT_EQ(corvane::edit_rows(w, good, 0, 0), corvane::edit_done);
  EXPECT_EQ(corvane::edit_rows(0, good, 1, 0), corvane::edit_unknown_label);
  corvane::release_window(w);
}

// What a row takes, in words, for the message of a refused edit.
TEST_F(WindowTest, RowsSayWhatValuesTheyTake) {
  static const char* const sizes[] = {"", "small", "large", 0};
  IObjectWindow* w = createObjectWindow(0, object, true);
  w->retain();
  w->addView(roMACAddressView(string("MAC"), &object->mac), string(""));
  w->addView(enumView(string("Size"), &object->choice, createEnum(sizes)), string(""));
  w->addView(numberView(string("Hex"), &object->number, 16, 0x10, 0xFFFF), string(""));
  w->addView(numberView(string("Dec"), &object->number, 10, 1, 99), string(""));
  w->addView(numberView(string("Oct"), &object->number, 8, 1, 99), string(""));
  w->addView(numberView(string("Odd"), &object->number, 40, 1, 99), string(""));
  w->addView(booleanView(string("Enabled"), &object->flag), string(""));
  w->addView(roBooleanView(string("Locked"), &object->flag), string(""));
  w->addView(optStringView(string("Short"), &object->text, 0, 8), string(""));
  w->addView(optStringView(string("Long"), &object->text, 2, 0xFFFFFFFFu), string(""));
  w->finish();
  const char* const texts[] = {
      "the row is read-only",
      "expected one of: small, large",
      "expected a hexadecimal number (0x allowed) from 10 to FFFF",
      "expected a decimal number from 1 to 99",
      "expected a number in base 8, from 1 to 99 (decimal)",
      "expected a decimal number from 1 to 99",  // a base outside 2..16 is 10
      "expected yes, no, true, false, on, off, 1 or 0",
      "the row is read-only",
      "expected a text of at most 8 bytes",
      "expected no text or one of 2 to 65535 bytes",
  };
  for (unsigned int r = 0; r < sizeof texts / sizeof texts[0]; ++r) {
    char text[128];
    EXPECT_EQ(corvane::row_accepts(w, 0, r, text, sizeof text), strlen(texts[r]));
    EXPECT_STREQ(text, texts[r]) << "row " << r;
  }
  unsigned int tab = 9, row = 9;
  ASSERT_TRUE(corvane::find_row(w, "Enabled", &tab, &row));
  EXPECT_EQ(tab, 0u);
  EXPECT_EQ(row, 6u);
  EXPECT_FALSE(corvane::find_row(w, "Missing", &tab, &row));
  EXPECT_EQ(corvane::row_accepts(w, 0, 99, 0, 0), 0u);
  corvane::release_window(w);

  IObjectWindow* read_only = full_window(false);
  char text[64];
  corvane::row_accepts(read_only, 1, 1, text, sizeof text);
  EXPECT_STREQ(text, "the row is read-only") << "a flag in a read-only window";
  corvane::release_window(read_only);
}

TEST_F(WindowTest, AWindowMadeWithFlagFalseIsReadOnly) {
  IObjectWindow* w = full_window(false);
  // The row itself is writable, as the edit test shows; it is the window's flag that refuses here,
  // before the value reaches the member.
  EXPECT_EQ(corvane::edit_row(w, "Enabled", "yes"), corvane::edit_read_only);
  EXPECT_EQ(object->flag, 0);
  corvane::release_window(w);
}

TEST_F(WindowTest, RenderingShowsEveryTabRowValueAndNote) {
  IObjectWindow* w = full_window(true);
  object->number = 0x2A;
  // Labels are padded to one column over all tabs: "Enabled" plus two blanks takes nine
  // characters, so "MAC" gets six blanks and "Size" five. An empty value keeps that padding, and a
  // note is added in brackets only where there is one.
  EXPECT_EQ(render(w),
            "Window: probe\n"
            "[General]\n"
            "  MAC      00:00:00:00:00:00\n"
            "  Size     \n"
            "[Settings]\n"
            "  Level    2A  (hex)\n"
            "  Enabled  no\n"
            "  Name     \n"
            "  ARP      enabled\n"
            "  Locked   no\n"
            "[Traffic]\n"
            "  (no rows)\n");
  // A short buffer gets a cut, terminated text and the whole length.
  char small[8];
  // Eight bytes hold the seven characters of "Window:" and the terminator. The return value is the
  // full length, as with snprintf, so a caller can see that the text was cut.
  unsigned int n = corvane::render_window(w, small, sizeof small);
  EXPECT_EQ(n, render(w).size());
  EXPECT_STREQ(small, "Window:");
  corvane::release_window(w);
}

// Only an object made through a kind's factory is an interface with a name
// to show; a status object carries an owner link too, but no name.
TEST_F(WindowTest, OnlyInterfacesShowANameInTheHeading) {
  IObjectWindow* w = createObjectWindow(0, object, true);
  w->retain();
  status_probe* status = new status_probe;
  ASSERT_TRUE(createStatusTab(w, status));
  const unsigned char reported[] = {'w', 'l', 'a', 'n'};
  status->address = vector<unsigned char>(reported, reported + sizeof reported);
  IObjectWindow* own = createObjectWindow(0, status, false);
  own->retain();
  EXPECT_EQ(render(own), "Window: status_probe (read-only)\n");
  corvane::release_window(own);
  corvane::release_window(w);
}

TEST_F(WindowTest, TextsFromTheMessageShowTerminalSafe) {
  IObjectWindow* w = full_window(true);
  struct text_case {
    const char* what;
    std::string text;
    const char* shown;
  };
  // Control bytes, DEL and bytes above 0x7E become \x and two hex digits, so CR LF turns into
  // eight visible characters on one line. A backslash is doubled, or a literal \x1b typed in a
  // name could not be told from an escaped ESC byte.
  const text_case cases[] = {
      {"printable text as it is", "Lab 7", "Lab 7"},
      {"ESC sequence", "\x1b[2J", "\\x1b[2J"},
      {"CR and LF cannot start a forged line", "a\r\n  SID  FAKE", "a\\x0d\\x0a  SID  FAKE"},
      {"backslash doubled, so escapes read back", "C:\\x1b", "C:\\\\x1b"},
      {"DEL and bytes above 0x7E", "\x7f\xc3\xa9", "\\x7f\\xc3\\xa9"},
      {"zero byte", std::string("a\0b", 3), "a\\x00b"},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The length is passed explicitly because one of the texts contains a zero byte, at which a C
    // string would end.
    object->text.assign(c.text.data(), static_cast<unsigned int>(c.text.size()));
    EXPECT_EQ(row_value(w, 1, 2), c.shown);
    EXPECT_NE(render(w).find(std::string("  Name     ") + c.shown + "\n"), std::string::npos)
        << render(w);
  }
  corvane::release_window(w);
}

#ifdef ARLAN_COUNTS_ALLOCATIONS
// Allocations (calls and bytes) of every module while counting is on. Hooks
// cannot be removed once installed, so they are installed once and switched.
bool counting = false;
// Plain counters without locking, so the figures hold only while the measured work is the one
// thing allocating.
unsigned long long allocations = 0;
unsigned long long allocated_bytes = 0;
// Runs inside the allocator, so it must not allocate: it only adds to two counters.
void count_allocation(const volatile void*, size_t size) {
  if (!counting) return;
  ++allocations;
  allocated_bytes += size;
}
// The runtime takes the hooks as a pair, so one is supplied for frees although only allocations
// are measured.
void ignore_free(const volatile void*) {}

struct allocation_cost {
  unsigned long long calls;
  unsigned long long bytes;
};

// Installs the hooks on the first call only (hooks installed twice would
// count every allocation twice).
bool hooks_installed() {
  // A local static is initialised on the first call and never again, which keeps the hooks single
  // however many measurements are made. The runtime returns 0 when it could not install them.
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_free) != 0;
  return installed;
}

// The allocations that `work` makes.
template <typename Work>
allocation_cost allocations_of(Work work) {
  // Checked before counting starts, so that whatever the test library allocates is not charged to
  // the work. The counters are cleared next, and the switch is on for the call of work alone.
  EXPECT_TRUE(hooks_installed());
  allocations = 0;
  allocated_bytes = 0;
  counting = true;
  work();
  counting = false;
  return {allocations, allocated_bytes};
}
#endif

// Every text that the window builds a piece at a time from a value of the
// message: the MAC address view (three characters a byte), a text of
// control bytes (four characters a byte, terminal-safe) and a plain text.
// A string grows to exactly the size each piece asks for, so a text built a
// piece at a time without reserving allocates once per piece and about the
// square of its length in bytes: four times the input would then cost four
// times the calls and sixteen times the bytes. Linear building makes about
// as many calls for either input and four times the bytes.
TEST_F(WindowTest, TextsCostAllocationsInProportionToTheValues) {
#ifndef ARLAN_COUNTS_ALLOCATIONS
  GTEST_SKIP() << "allocation hooks need AddressSanitizer";
#else
  IObjectWindow* w = full_window(true);
  struct cost_case {
    const char* what;
    unsigned int tab, row;     // the row showing the value
    unsigned int shown_per_byte;  // characters shown for a byte of the value
    void (*fill)(probe& object, unsigned int bytes);
  };
  const cost_case cases[] = {
      {"MAC address", 0, 0, 3,
       [](probe& o, unsigned int n) {
         o.mac = vector<unsigned char>(n);
         for (unsigned int i = 0; i < n; ++i) o.mac.first[i] = static_cast<unsigned char>(i);
       }},
      {"text of control bytes", 1, 2, 4,
       [](probe& o, unsigned int n) { o.text.assign(n, '\x1b'); }},
      {"plain text", 1, 2, 1, [](probe& o, unsigned int n) { o.text.assign(n, 'a'); }},
  };
  // Four times apart, so linear cost shows as a ratio of about 4 in bytes and quadratic cost as
  // about 16.
  const unsigned int small_input = 16384, large_input = 65536;
  for (const cost_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both values are emptied before each case. The window renders all its rows, so a 64 KiB text
    // left by the case before would be part of both measurements and flatten their ratio.
    object->mac = vector<unsigned char>();
    object->text = string("");
    allocation_cost render_cost[2], row_cost[2];
    const unsigned int inputs[2] = {small_input, large_input};
    for (int i = 0; i < 2; ++i) {
      c.fill(*object, inputs[i]);
      unsigned int rendered = 0, row = 0;
      // Null buffers make both calls measure only, so the cost is what the host allocates to build
      // the text, with no buffer of the test's own in it.
      render_cost[i] = allocations_of([&] { rendered = corvane::render_window(w, 0, 0); });
      row_cost[i] = allocations_of([&] { row = corvane::row_text(w, c.tab, c.row, 0, 0); });
      // The value really is in the texts measured.
      EXPECT_GE(rendered, c.shown_per_byte * inputs[i] - 1);
      // The one character taken off is for the MAC row, where the last byte has no separator after
      // it: 16384 bytes give 3 * 16384 - 1 = 49151 characters.
      EXPECT_GE(row, c.shown_per_byte * inputs[i] - 1);
    }
    for (const allocation_cost* cost : {render_cost, row_cost}) {
      const char* which = cost == render_cost ? "window" : "row";
      // Guards the division below, and also shows that the hooks really saw the work.
      ASSERT_GT(cost[0].bytes, 0u) << which;
      // Building a piece at a time would make four times the calls for the larger input. The slack
      // of two leaves room for a few extra allocations that do not grow with the value.
      EXPECT_LE(cost[1].calls, cost[0].calls + 2)
          << which << ": " << cost[0].calls << " allocations for 16 KiB, " << cost[1].calls
          << " for 64 KiB";
      // The limit of 5 lies between the 4 of linear building and the 16 of quadratic building,
      // nearer to 4, so a mostly linear build with one growing part would already stand out.
      EXPECT_LT(static_cast<double>(cost[1].bytes) / static_cast<double>(cost[0].bytes), 5.0)
          << which << ": " << cost[0].bytes << " bytes for 16 KiB, " << cost[1].bytes
          << " bytes for 64 KiB";
      // And in absolute terms: a few copies of the text, not gigabytes.
      EXPECT_LT(cost[1].bytes, 16ull * c.shown_per_byte * large_input) << which;
    }
  }
  corvane::release_window(w);
#endif
}

TEST_F(WindowTest, WindowKeepsWhatItShowsAndGivesItAllBack) {
  probe* parent = new probe;
  parent->retain();
  IObjectWindow* w = createObjectWindow(parent, object, true);
  w->retain();
  // One reference is the fixture's and one the window's. The same holds for the parent, with the
  // reference this test took above.
  EXPECT_EQ(object->getRefCount(), 2);
  EXPECT_EQ(parent->getRefCount(), 2);
  IEnum* names = createArpsEnum();
  IView* v = enumView(string("ARP"), &object->choice, names);
  w->addView(v, string("n"));
  // The test never retained the view, so this single reference is the window's, and the one on the
  // enumeration is the view's. Releasing the window must therefore end both.
  EXPECT_EQ(v->getRefCount(), 1);
  EXPECT_EQ(names->getRefCount(), 1);
  probe* status = new probe;
  EXPECT_TRUE(createStatusTab(w, status));
  EXPECT_EQ(status->getRefCount(), 1);
  // The status object's owner is a link that holds the window's object.
  EXPECT_EQ(corvane::owner_link_object(status->getOwner()), status);
  // The fixture, the window and now the status object's owner link. All but the fixture's must be
  // gone after release_window.
  EXPECT_EQ(object->getRefCount(), 3);
  w->finish();

  int destroyed = probe::destroyed;
  corvane::release_window(w);
  EXPECT_EQ(probe::destroyed, destroyed + 1) << "the status object went with the window";
  EXPECT_EQ(object->getRefCount(), 1);
  EXPECT_EQ(parent->getRefCount(), 1);
  // The view went before the status object it could point into.
  int view_end = record_view::find(corvane::destroy, "view", v);
  int status_end = record_view::find(corvane::host_release, "status", status);
  ASSERT_GE(view_end, 0);
  ASSERT_GE(status_end, 0);
  EXPECT_LT(view_end, status_end);
  EXPECT_GE(record_view::find(corvane::destroy, "enum", names), 0);
  for (const std::string& p : record_view::linked_destruction_problems()) ADD_FAILURE() << p;
  parent->release();
}

// A window may show its own object on the status tab. The tab keeps its
// reference, but a link that held the object from the object's own owner
// slot would keep it alive for ever.
TEST_F(WindowTest, TheWindowsOwnObjectOnItsStatusTabIsGivenBack) {
  IBase* owner = object->getOwner();
  IObjectWindow* w = createObjectWindow(0, object, true);
  w->retain();
  EXPECT_TRUE(createStatusTab(w, object));
  corvane::tab_info tab;
  ASSERT_TRUE(corvane::window_tab(w, 0, &tab));
  EXPECT_EQ(tab.status, object);
  EXPECT_EQ(object->getRefCount(), 3) << "the test's, the window's and the tab's";
  EXPECT_EQ(object->getOwner(), owner) << "the object keeps its owner";
  w->finish();
  corvane::release_window(w);
  EXPECT_EQ(object->getRefCount(), 1);
}

// An interface that the host made through a kind's factory, shown on the
// status tab of another object's window, keeps the owner link that records
// its end.
TEST_F(WindowTest, AnInterfaceOnAStatusTabKeepsItsOwnerLink) {
  ASSERT_TRUE(registerInterfaceType(2, string("Probe"), make_probe, false));
  Interface* other = corvane::create_interface("Probe", zm::message());
  ASSERT_NE(other, nullptr);
  IBase* link = other->getOwner();
  IObjectWindow* w = createObjectWindow(0, object, true);
  w->retain();
  EXPECT_TRUE(createStatusTab(w, other));
  EXPECT_EQ(other->getOwner(), link);
  w->finish();
  corvane::release_window(w);
  EXPECT_EQ(other->getRefCount(), 1);
  corvane::release_object(other, "interface");
  for (const std::string& p : record_view::linked_destruction_problems()) ADD_FAILURE() << p;
}

TEST_F(WindowTest, WhatAFinishedWindowCannotTakeIsDisposedOf) {
  IObjectWindow* w = createObjectWindow(0, object, true);
  w->retain();
  EXPECT_TRUE(w->finish());
  // Finishing works once, and the second call reports that. What comes after tests what the window
  // does with things it can no longer take.
  EXPECT_FALSE(w->finish());
  IView* late = booleanView(string("Late"), &object->flag);
  // Adding hands the view over whether or not the window can use it. The test holds no reference,
  // so a window that merely ignored the view would leak it.
  w->addView(late, string(""));
  EXPECT_GE(record_view::find(corvane::destroy, "view", late), 0);
  w->addTab(string("Late"));
  EXPECT_FALSE(createGeneralTab(w, object));
  int destroyed = probe::destroyed;
  // The status object is made in the call and no pointer is kept, so the destruction counter is
  // the one way to see that it was disposed of on refusal.
  EXPECT_FALSE(createStatusTab(w, new probe));
  EXPECT_EQ(probe::destroyed, destroyed + 1);
  corvane::window_info info;
  corvane::describe_window(w, &info);
  EXPECT_EQ(info.tabs, 0u);

  // A status object for something that is no window is disposed of too.
  EXPECT_FALSE(createStatusTab(nullptr, new probe));
  EXPECT_EQ(probe::destroyed, destroyed + 2);
  // And an enumeration given with no member to bind.
  IEnum* names = createArpsEnum();
  // With no member there is no view to own the enumeration, so the maker disposes of it before
  // returning null; the caller must not use names afterwards except as an address to look up.
  EXPECT_EQ(enumView(string("X"), nullptr, names), nullptr);
  EXPECT_GE(record_view::find(corvane::destroy, "enum", names), 0);
  corvane::release_window(w);
}

TEST_F(WindowTest, AViewBeforeAnyTabGoesToAnUntitledTab) {
  IObjectWindow* w = createObjectWindow(0, object, true);
  w->retain();
  w->addView(booleanView(string("Early"), &object->flag), string(""));
  corvane::tab_info tab;
  ASSERT_TRUE(corvane::window_tab(w, 0, &tab));
  // The host opens a tab with an empty title instead of refusing the view, so the row can still be
  // found at tab 0.
  EXPECT_STREQ(tab.title, "");
  EXPECT_EQ(tab.rows, 1u);
  corvane::release_window(w);
}

TEST_F(HostTest, EnumerationsCopyTheirTexts) {
  // An array of its own rather than a literal, so that it can be changed after the enumeration is
  // made. A host that kept the pointers would then show "Xne".
  char first[] = "one";
  const char* table[] = {"", first, "two", 0};
  IEnum* e = createEnum(table);
  first[0] = 'X';
  ASSERT_EQ(corvane::enum_size(e), 3u);
  EXPECT_STREQ(corvane::enum_entry(e, 1), "one");
  // Index 3 is where the table has its terminating null, which is not an entry; the size is 3,
  // with the empty first text included.
  EXPECT_EQ(corvane::enum_entry(e, 3), nullptr);
  EXPECT_EQ(record_view::calls("createEnum").back().numbers[0], 3u);
  EXPECT_EQ(createEnum(nullptr), nullptr);
  e->retain();
  e->release();
}

// ---- Controls -----------------------------------------------------------------

TEST_F(HostTest, ControlsGiveNullForTheNextCallsOrAlways) {
  // The count is used up by the calls themselves: two give null and the third works again. All
  // three are recorded, and the forced flag tells an ordered null from a real result.
  corvane::give_null(corvane::create_packer, 2);
  EXPECT_EQ(createPacker(), nullptr);
  EXPECT_EQ(createPacker(), nullptr);
  IPacker* p = createPacker();
  ASSERT_NE(p, nullptr);
  p->retain();
  p->release();
  std::vector<corvane::event> made = record_view::calls("createPacker");
  ASSERT_EQ(made.size(), 3u);
  EXPECT_TRUE(made[0].forced && made[1].forced);
  EXPECT_FALSE(made[2].forced);

  // This setting does not run out, so only reset_controls ends it. Three calls are enough to tell
  // it from a small count.
  corvane::give_null(corvane::get_service_manager, corvane::always);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(getServiceManager(), nullptr);
  corvane::reset_controls();
  EXPECT_NE(getServiceManager(), nullptr);
}

// ---- Services and kinds ---------------------------------------------------------

TEST_F(HostTest, ServicesAreKeptAndStartedLaterOnceEach) {
  IServiceManager* manager = getServiceManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->getRefCount(), 1) << "the host holds its own manager";
  manager->retain();
  manager->release();
  EXPECT_EQ(manager->getRefCount(), 1) << "a plug-in's release leaves it alive";

  service_probe* a = new service_probe;
  // The service's count goes from 0 to 1, so the manager is now its sole owner. Starting is left
  // for later, when start_services runs or a kind is looked up.
  manager->addService(a);
  EXPECT_EQ(a->getRefCount(), 1);
  EXPECT_EQ(a->starts, 0) << "never started inside addService";
  EXPECT_EQ(corvane::start_services(), 1u);
  EXPECT_EQ(a->starts, 1);
  service_probe* b = new service_probe;
  manager->addService(b);
  // A null service is ignored, so the count below stays at 2.
  manager->addService(nullptr);
  EXPECT_EQ(corvane::service_count(), 2u);
  // A kind lookup starts the pending service first.
  corvane::kind_info kind;
  // The lookup fails, but it starts b on the way. The count of a stays at 1, because a service
  // already started is not pending.
  EXPECT_FALSE(corvane::find_kind("None", &kind));
  EXPECT_EQ(b->starts, 1);
  EXPECT_EQ(a->starts, 1);
  // Unlike the lookup, this starts all services again, whether pending or not: a and b both go
  // from 1 to 2.
  EXPECT_EQ(corvane::restart_services(), 2u);
  EXPECT_EQ(a->starts, 2);
  EXPECT_EQ(corvane::service_starts(1), 2u);

  int destroyed = service_probe::destroyed;
  corvane::shutdown();
  EXPECT_EQ(service_probe::destroyed, destroyed + 2);
  EXPECT_EQ(corvane::service_count(), 0u);
}

TEST_F(HostTest, KindsAreRegisteredReplacedAndRefused) {
  EXPECT_TRUE(registerInterfaceType(2, string("Probe"), make_probe, false));
  EXPECT_TRUE(registerInterfaceType(3, string("Other"), make_probe, true));
  // The same name again replaces the first entry, code and flag included, instead of adding one.
  // With the two refusals below, five calls leave two kinds.
  EXPECT_TRUE(registerInterfaceType(1, string("Probe"), make_probe, true));
  EXPECT_FALSE(registerInterfaceType(2, string(""), make_probe, false));
  EXPECT_FALSE(registerInterfaceType(2, string("Null"), nullptr, false));
  ASSERT_EQ(corvane::kind_count(), 2u);
  corvane::kind_info kind;
  ASSERT_TRUE(corvane::find_kind("Probe", &kind));
  EXPECT_EQ(kind.code, 1u);
  EXPECT_TRUE(kind.flag);
  EXPECT_EQ(kind.factory, &make_probe);
  std::vector<corvane::event> registered = record_view::calls("registerInterfaceType");
  // Refused registrations are recorded like the others. Event 0 still carries the code 2 and the
  // cleared flag of the first call, although the kind itself now has code 1.
  ASSERT_EQ(registered.size(), 5u);
  EXPECT_STREQ(registered[0].text, "Probe");
  EXPECT_EQ(registered[0].numbers[0], 2u);
  EXPECT_FALSE(registered[0].flag);
}

TEST_F(HostTest, InterfacesMadeThroughAKindCarryItsCodeAndAnOwnerLink) {
  registerInterfaceType(3, string("Probe"), make_probe, false);
  EXPECT_EQ(corvane::create_interface("Missing", zm::message()), nullptr);
  Interface* object = corvane::create_interface("Probe", zm::message());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getRefCount(), 1);
  // The code given at registration, 3, is carried over into the new object by the host, as
  // make_probe does not set it.
  EXPECT_EQ(object->hostValue1, 3u);
  IBase* link = object->getOwner();
  EXPECT_EQ(corvane::owner_link_object(link), object);
  EXPECT_EQ(link->getRefCount(), 1);
  // Drops the one reference the host took on creation. The object holds the only reference to its
  // owner link, so the link has to go with it, which the record confirms.
  corvane::release_object(object, "interface");
  EXPECT_GE(record_view::find(corvane::destroy, "owner_link", link), 0);
  for (const std::string& p : record_view::linked_destruction_problems()) ADD_FAILURE() << p;
}

// ---- The host's Interface operations --------------------------------------------

TEST_F(HostTest, InterfaceOperationsOfTheHost) {
  Interface* object = new plain_interface;
  object->retain();
  object->typeName = "plain";
  EXPECT_STREQ(object->getName().c_str(), "plain") << "no name yet: the type";
  object->name = "ether1";
  EXPECT_STREQ(object->getName().c_str(), "ether1");
  EXPECT_STREQ(object->toString().c_str(), "ether1");
  EXPECT_TRUE(object->canClone());
  EXPECT_TRUE(object->canCopy());
  EXPECT_EQ(object->getIcon(), nullptr);
  EXPECT_STREQ(getType(object).c_str(), "Interface");
  EXPECT_STREQ(object->type().c_str(), "Interface");

  vector<IFlag*> flags;
  object->getFlags(flags);
  EXPECT_EQ(flags.size(), 0u);
  // The flag objects come out in index order, and index 1, left clear, is skipped: indexes 0 and 2
  // give "disabled" and "inactive".
  object->hostFlags[0] = 1;
  object->hostFlags[2] = 1;
  object->getFlags(flags);
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_STREQ(corvane::flag_name(flags[0]), "disabled");
  EXPECT_STREQ(corvane::flag_name(flags[1]), "inactive");
  EXPECT_EQ(record_view::calls("Interface::getFlags").size(), 2u);
  object->release();
}

TEST_F(HostTest, InterfaceFieldsDescribeTheInterfaceMembers) {
  Interface* object = new plain_interface;
  object->retain();
  IPacker* p = object->getPacker();
  // The default packer is the host's own and is asked for by pointer, so this test neither retains
  // nor releases it.
  EXPECT_EQ(p, corvane::interface_packer());
  struct field_case {
    const void* member;
    const char* maker;
    unsigned int id;
    bool read_only;
  };
  // The kind's tag sits above the number: u32 0xFE0001 becomes 0x08FE0001 and string 1 becomes
  // 0x20000001, while the bool ids stay equal to their numbers.
  const field_case fields[] = {
      {&object->id, "fldNumber", 0x08FE0001u, true},
      {&object->name, "fldString", 0x20000001u, false},
      {&object->hostFlags[0], "fldBool", 0x00FE000Au, false},
      {&object->hostFlags[1], "fldBool", 0x00FE0007u, true},
      {&object->hostFlags[2], "fldBool", 0x00FE0008u, true},
  };
  ASSERT_EQ(corvane::packer_size(p), 5u);
  for (unsigned int i = 0; i < 5; ++i) {
    corvane::field_info f;
    ASSERT_TRUE(corvane::packer_field(p, i, &f));
    // The expected offset is taken from the live object, so the check follows the Interface layout
    // even where members move.
    EXPECT_EQ(f.offset, static_cast<unsigned int>(static_cast<const char*>(fields[i].member) -
                                                   reinterpret_cast<const char*>(object)))
        << "field " << i;
    EXPECT_STREQ(f.maker, fields[i].maker);
    EXPECT_EQ(f.id, fields[i].id);
    EXPECT_EQ(f.read_only, fields[i].read_only);
  }

  // A packer given addInterfaceFields holds the same fields, then its own.
  IPacker* own = createPacker();
  own->retain();
  addInterfaceFields(own);
  ASSERT_EQ(corvane::packer_size(own), 5u);
  corvane::field_info a, b;
  corvane::packer_field(own, 3, &a);
  corvane::packer_field(p, 3, &b);
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.id, b.id);
  own->release();

  zm::message in;
  // The id and hostFlags[1] are read-only fields, yet unpack fills them: read-only limits what
  // pack writes, not what a message may set. Packing with false therefore returns just the name
  // and flag 0xFE000A, which was never set and goes out as false.
  in.set(zm::u32_id(0xFE0001), 12u);
  in.set(zm::string_id(1), string("wlan2"));
  in.set(zm::bool_id(0xFE0007), true);
  corvane::unpack(object, in);
  EXPECT_EQ(object->getId(), 12);
  EXPECT_STREQ(object->name.c_str(), "wlan2");
  EXPECT_EQ(object->hostFlags[1], 1);
  zm::message out;
  corvane::pack(object, out, false);
  zm::message writable;
  writable.set(zm::string_id(1), string("wlan2"));
  writable.set(zm::bool_id(0xFE000A), false);
  EXPECT_EQ(out, writable);
  object->release();
}

TEST_F(HostTest, APlainInterfaceWindowHasTheHostTabs) {
  Interface* object = new plain_interface;
  object->retain();
  IObjectWindow* w = corvane::open_window(object, nullptr);
  ASSERT_NE(w, nullptr);
  corvane::window_info info;
  ASSERT_TRUE(corvane::describe_window(w, &info));
  EXPECT_TRUE(info.finished);
  ASSERT_EQ(info.tabs, 2u);
  corvane::tab_info tab;
  corvane::window_tab(w, 0, &tab);
  EXPECT_STREQ(tab.title, "General");
  corvane::window_tab(w, 1, &tab);
  EXPECT_STREQ(tab.title, "Traffic");
  corvane::release_window(w);

  // Lets one window creation fail inside open_window, which must pass the null on. The leak check
  // in TearDown also covers whatever it had made by then.
  corvane::give_null(corvane::create_object_window, 1);
  EXPECT_EQ(corvane::open_window(object, nullptr), nullptr);
  object->release();
}

// ---- Icons ----------------------------------------------------------------------

TEST_F(HostTest, IconsComeFromTheModulesResources) {
#ifdef _WIN32
  // The test program has no icon resources: nothing is made up.
  EXPECT_EQ(loadIcon(GetModuleHandleA(0), 300), nullptr);
#else
  IIcon* icon = loadIcon(0, 300);
  ASSERT_NE(icon, nullptr);
  ASSERT_NO_FATAL_FAILURE(expect_arlan_icon(icon));
  // A loaded icon comes without a reference. This pair destroys it, and the pointer is used below
  // only to ask the host whether it still knows the icon.
  icon->retain();
  icon->release();
  corvane::icon_info info;
  EXPECT_FALSE(corvane::describe_icon(icon, &info)) << "a destroyed icon is no icon";
  EXPECT_EQ(loadIcon(0, 301), nullptr);
#endif
  // Icon 300 has just loaded where there are built-in icons, so the null is the control's doing.
  // On Windows this program has no such icon and the call gives null anyway; there the forced flag
  // in the record is what proves the control worked.
  corvane::give_null(corvane::load_icon, 1);
  EXPECT_EQ(loadIcon(0, 300), nullptr);
  EXPECT_TRUE(record_view::calls("loadIcon").back().forced);
}

}  // namespace
