// The binary contract with the host: the layouts the host reads members
// through and the vtable slot of every virtual operation it calls.
//
// Slots come from pointers to virtual member functions: under the Itanium
// ABI (GCC and Clang, mingw included) such a pointer holds 1 + the byte
// offset of the function's vtable slot, so the slot index is layout-free and
// is checked on every build. Sizes and offsets are the i686 ones the host was
// built for and are checked on 32-bit builds only.
#include <stddef.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/arlan_interface.h"
#include "plugin/arlan_service.h"
#include "plugin/arlan_status.h"
#include "plugin/host/host.h"

namespace {

// The vtable slot that a pointer to a virtual member function names, or -1
// when the pointer does not name a virtual function.
template <class Function>
long slotOf(Function function) {
  struct representation {
    ptrdiff_t pointer;
    ptrdiff_t adjustment;
  };
  static_assert(sizeof(Function) == sizeof(representation), "Itanium member pointer");
  representation r;
  memcpy(&r, &function, sizeof r);
  if ((r.pointer & 1) == 0) return -1;
  return static_cast<long>((r.pointer - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

typedef std::vector<std::pair<std::string, long> > slot_list;

#define SLOT(Class, function) \
  { #function, slotOf(&Class::function) }

// IBase's destructor is the only virtual declared before retain, so retain
// at slot 2 puts the complete and deleting destructors at slots 0 and 1.
const slot_list baseSlots = {
    {"retain", 2}, {"release", 3}, {"getRefCount", 4}, {"baseReserved", 5}};

template <class T>
slot_list baseSlotsOf() {
  return {SLOT(T, retain), SLOT(T, release), SLOT(T, getRefCount), SLOT(T, baseReserved)};
}

// The classes are polymorphic without RTTI, so typed tests (which name their
// types through typeid) are not available: one template, one test per class.
template <class T>
void expectObjectSlots() {
  slot_list expected = baseSlots;
  slot_list objectExpected = {
      {"createWindow", 6}, {"objectReserved", 7}, {"type", 8},      {"getOwner", 9},
      {"setOwner", 10},    {"getId", 11},         {"setId", 12},    {"objtype", 13},
      {"canClone", 14},    {"canCopy", 15},       {"getPacker", 16}, {"toString", 17},
      {"getName", 18},     {"getFlags", 19},      {"getIcon", 20}};
  expected.insert(expected.end(), objectExpected.begin(), objectExpected.end());

  slot_list actual = baseSlotsOf<T>();
  slot_list objectActual = {
      SLOT(T, createWindow), SLOT(T, objectReserved), SLOT(T, type),     SLOT(T, getOwner),
      SLOT(T, setOwner),     SLOT(T, getId),          SLOT(T, setId),    SLOT(T, objtype),
      SLOT(T, canClone),     SLOT(T, canCopy),        SLOT(T, getPacker), SLOT(T, toString),
      SLOT(T, getName),      SLOT(T, getFlags),       SLOT(T, getIcon)};
  actual.insert(actual.end(), objectActual.begin(), objectActual.end());
  EXPECT_EQ(expected, actual);
}

TEST(ObjectSlots, IObject) { expectObjectSlots<IObject>(); }
TEST(ObjectSlots, Interface) { expectObjectSlots<Interface>(); }
TEST(ObjectSlots, ArlanInterface) { expectObjectSlots<ArlanInterface>(); }
TEST(ObjectSlots, ArlanStatus) { expectObjectSlots<ArlanStatus>(); }

template <class T>
slot_list serviceSlotsOf() {
  slot_list slots = baseSlotsOf<T>();
  slots.insert(slots.end(), {SLOT(T, start), SLOT(T, notifyA), SLOT(T, notifyB), SLOT(T, notifyC)});
  return slots;
}

TEST(ServiceSlots, ServiceAndItsManager) {
  slot_list expected = baseSlots;
  expected.insert(expected.end(), {{"start", 6}, {"notifyA", 7}, {"notifyB", 8}, {"notifyC", 9}});
  EXPECT_EQ(expected, serviceSlotsOf<IService>());
  EXPECT_EQ(expected, serviceSlotsOf<ArlanService>());

  EXPECT_EQ(baseSlots, baseSlotsOf<IServiceManager>());
  EXPECT_EQ(6, slotOf(&IServiceManager::addService));
}

TEST(HostObjectSlots, PackerAndWindow) {
  EXPECT_EQ(baseSlots, baseSlotsOf<IPacker>());
  EXPECT_EQ(baseSlots, baseSlotsOf<IObjectWindow>());
  slot_list expected = {{"addField", 6}, {"addReadOnlyField", 7},
                        {"addView", 6},  {"finish", 7},          {"addTab", 8}};
  slot_list actual = {SLOT(IPacker, addField), SLOT(IPacker, addReadOnlyField),
                      SLOT(IObjectWindow, addView), SLOT(IObjectWindow, finish),
                      SLOT(IObjectWindow, addTab)};
  EXPECT_EQ(expected, actual);
}

#undef SLOT

// Member types as the host's packers and views take them.
static_assert(std::is_same<decltype(ArlanInterface::macAddress), vector<unsigned char> >::value,
              "MAC address is a byte vector");
static_assert(std::is_same<decltype(ArlanInterface::cardName), string>::value,
              "card name is a string");
static_assert(std::is_same<decltype(ArlanStatus::registered), Bool>::value, "one-byte Bool");
static_assert(std::is_same<decltype(ArlanStatus::accessPoint), vector<unsigned char> >::value,
              "access point is a byte vector");

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

struct layout_row {
  const char* member;
  size_t actual;
  size_t expected;
};

void expectLayout(const char* what, size_t size, size_t expectedSize,
                  std::vector<layout_row> rows) {
  SCOPED_TRACE(what);
  EXPECT_EQ(expectedSize, size) << "size";
  for (const layout_row& row : rows) EXPECT_EQ(row.expected, row.actual) << row.member;
}

#define ROW(Class, member, at) \
  { #member, offsetof(Class, member), at }

// The typed ids cross to the host by value in the field makers. Each is a
// type of its own, whose name is in the host's names of those functions, and
// one trivially copyable word, which the caller passes on the stack as the
// bare field number (a class that is not trivially copyable would go by a
// hidden reference instead).
template <class Id>
void expectOneWordId(const char* what) {
  SCOPED_TRACE(what);
  EXPECT_FALSE((std::is_same<Id, zm::typed_id<Id::tag> >::value))
      << "an alias of the shared template, whose name is not the id's own";
  EXPECT_EQ(4u, sizeof(Id));
  EXPECT_TRUE(std::is_trivially_copyable<Id>::value);
  EXPECT_TRUE(std::is_standard_layout<Id>::value);
  const Id id(2010);
  unsigned int word;
  memcpy(&word, &id, sizeof word);
  EXPECT_EQ(2010u, word) << "the word is the number, without the tag";
  EXPECT_EQ(2010u | Id::tag, id.id());
}

TEST(TypedIds, EachIsOneWordOfItsOwnType) {
#define ZM_EXPECT_ID(kind, ...) expectOneWordId<zm::kind##_id>(#kind "_id");
  ZM_TABLE_KINDS(ZM_EXPECT_ID)
  ZM_SCALAR_KINDS(ZM_EXPECT_ID)
  ZM_ARRAY_KINDS(ZM_EXPECT_ID)
#undef ZM_EXPECT_ID
}

class I686Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the host's layouts are those of i686";
  }
};

TEST_F(I686Layout, SharedTypes) {
  expectLayout("string", sizeof(string), 12,
               {ROW(string, first, 0), ROW(string, last, 4), ROW(string, limit, 8)});
  typedef vector<unsigned char> bytes;
  expectLayout("vector<unsigned char>", sizeof(bytes), 12,
               {ROW(bytes, first, 0), ROW(bytes, last, 4), ROW(bytes, limit, 8)});
  typedef vector<IFlag*> flags;
  EXPECT_EQ(12u, sizeof(flags));
}

// The record init fills on the plug-in's stack: three words, no more.
TEST_F(I686Layout, MemberRecord) {
  expectLayout("member", sizeof(member), 12,
               {ROW(member, offset, 0), ROW(member, type, 4), ROW(member, host, 8)});
}

TEST_F(I686Layout, Interface) {
  expectLayout("Interface", sizeof(Interface), 56,
               {ROW(Interface, name, 4), ROW(Interface, hostValue1, 16),
                ROW(Interface, typeName, 20), ROW(Interface, hostValue2, 32),
                ROW(Interface, hostFlags, 36), ROW(Interface, hostValue3, 40),
                ROW(Interface, owner, 44), ROW(Interface, id, 48), ROW(Interface, refCount, 52)});
}

TEST_F(I686Layout, ArlanInterface) {
  expectLayout("ArlanInterface", sizeof(ArlanInterface), 100,
               {ROW(ArlanInterface, name, 4), ROW(ArlanInterface, refCount, 52),
                ROW(ArlanInterface, macAddress, 56), ROW(ArlanInterface, arp, 68),
                ROW(ArlanInterface, frequency, 72), ROW(ArlanInterface, bitrate, 76),
                ROW(ArlanInterface, tmaMode, 80), ROW(ArlanInterface, cardName, 84),
                ROW(ArlanInterface, sid, 96)});
}

TEST_F(I686Layout, ArlanStatus) {
  expectLayout("ArlanStatus", sizeof(ArlanStatus), 44,
               {ROW(ArlanStatus, accessPoint, 4), ROW(ArlanStatus, backbone, 16),
                ROW(ArlanStatus, registered, 28), ROW(ArlanStatus, owner, 32),
                ROW(ArlanStatus, id, 36), ROW(ArlanStatus, refCount, 40)});
}

#undef ROW
#pragma GCC diagnostic pop

}  // namespace
