// The counting, owner and id rules and the IObject defaults as the plug-in's
// own objects carry them, checked on the objects directly (the plug-in's
// sources are compiled into the test, the host library is the real stand-in).
// An object's destruction shows as the release of its owner, a probe that
// journals every retain and release.
#include <string>

#include <gtest/gtest.h>

#include "message/message.h"
#include "plugin/arlan_interface.h"
#include "plugin/arlan_status.h"

namespace {

class Probe : public IBase {
 public:
  explicit Probe(std::string* journal) : journal(journal) {}
  ~Probe() override {}

  void retain() override {
    ++count;
    *journal += "+";
  }
  void release() override {
    --count;
    *journal += "-";
  }
  int getRefCount() override { return count; }

  std::string* journal;
  int count = 0;
};

ArlanInterface* newInterface() {
  return static_cast<ArlanInterface*>(createArlanInterface(zm::message()));
}

// The same checks on both counted object classes of the plug-in.
template <class T>
T* make();
template <>
ArlanInterface* make<ArlanInterface>() { return newInterface(); }
template <>
ArlanStatus* make<ArlanStatus>() { return new ArlanStatus; }

template <class T>
void expectCountingRule() {
  std::string journal;
  Probe owner(&journal);

  // Retains add one; releases above 0 do nothing else.
  T* object = make<T>();
  EXPECT_EQ(0, object->getRefCount());
  object->setOwner(&owner);
  object->retain();
  object->retain();
  EXPECT_EQ(2, object->getRefCount());
  object->release();
  EXPECT_EQ(1, object->getRefCount());
  EXPECT_EQ("+", journal) << "still alive";
  // The release reaching 0 destroys the object, which releases its owner.
  object->release();
  EXPECT_EQ("+-", journal);
  EXPECT_EQ(0, owner.count);

  // An object never retained is destroyed by its first release.
  journal.clear();
  object = make<T>();
  object->setOwner(&owner);
  object->release();
  EXPECT_EQ("+-", journal);
}

template <class T>
void expectOwnerAndId() {
  std::string journal;
  Probe first(&journal);
  Probe second(&journal);
  T* object = make<T>();
  object->retain();
  EXPECT_EQ(nullptr, object->getOwner());
  EXPECT_EQ(0, object->getId());

  object->setOwner(&first);
  EXPECT_EQ(&first, object->getOwner());
  EXPECT_EQ(1, first.count) << "getOwner takes no reference";
  object->setOwner(&first);
  EXPECT_EQ(1, first.count) << "the same owner again keeps its count";
  EXPECT_EQ("++-", journal) << "the new owner is retained before the old is released";
  object->setOwner(&second);
  EXPECT_EQ(0, first.count);
  EXPECT_EQ(1, second.count);
  object->setOwner(nullptr);
  EXPECT_EQ(0, second.count);
  EXPECT_EQ(nullptr, object->getOwner());

  object->setId(-7);
  EXPECT_EQ(-7, object->getId());
  object->release();
  EXPECT_EQ(0, first.count + second.count) << "no owner left to release";
}

TEST(Counting, ArlanInterface) { expectCountingRule<ArlanInterface>(); }
TEST(Counting, ArlanStatus) { expectCountingRule<ArlanStatus>(); }
TEST(OwnerAndId, ArlanInterface) { expectOwnerAndId<ArlanInterface>(); }
TEST(OwnerAndId, ArlanStatus) { expectOwnerAndId<ArlanStatus>(); }

TEST(ArlanInterface, FactoryObjectsStartEmptyWhateverTheMessage) {
  zm::message described;
  described.set(zm::u32_id(2002), 3u);
  described.set(zm::string_id(2001), string("card"));
  for (ArlanInterface* object :
       {newInterface(), static_cast<ArlanInterface*>(createArlanInterface(described))}) {
    EXPECT_EQ(0, object->getRefCount());
    EXPECT_EQ(0u, object->macAddress.size());
    EXPECT_EQ(0u, object->arp);
    EXPECT_EQ(0u, object->frequency);
    EXPECT_EQ(0u, object->bitrate);
    EXPECT_EQ(0, object->tmaMode);
    EXPECT_STREQ("", object->cardName.c_str());
    EXPECT_EQ(0u, object->sid);
    EXPECT_STREQ("arlan", object->typeName.c_str());
    EXPECT_STREQ("", object->name.c_str());
    EXPECT_EQ(0u, object->hostValue1 | object->hostValue2 | object->hostValue3);
    EXPECT_EQ(0, object->hostFlags[0] | object->hostFlags[1] | object->hostFlags[2]);
    EXPECT_EQ(nullptr, object->getOwner());
    object->release();
  }
}

// Nothing has started the service here, so the kind has no icon yet.
TEST(ArlanInterface, NoIconBeforeTheServiceStarts) {
  ArlanInterface* object = newInterface();
  EXPECT_EQ(nullptr, object->getIcon());
  object->release();
}

TEST(TypeTags, EachClassGivesItsOwnConstantText) {
  ArlanInterface* arlan = newInterface();
  ArlanStatus* status = new ArlanStatus;
  const char* tag = arlan->objtype();
  EXPECT_STREQ("virtual const char* ArlanInterface::objtype()", tag);
  EXPECT_EQ(tag, arlan->objtype());
  EXPECT_STREQ("virtual const char* Interface::objtype()", arlan->Interface::objtype());
  tag = status->objtype();
  EXPECT_STREQ("virtual const char* ArlanStatus::objtype()", tag);
  EXPECT_EQ(tag, status->objtype());
  arlan->release();
  status->release();
}

// ArlanStatus keeps every IObject default it does not override.
TEST(ObjectDefaults, StatusKeepsThem) {
  ArlanStatus* status = new ArlanStatus;
  EXPECT_STREQ("unknown", status->toString().c_str());
  EXPECT_STREQ("unknown", status->getName().c_str());
  EXPECT_TRUE(status->canClone());
  EXPECT_TRUE(status->canCopy());
  EXPECT_EQ(nullptr, status->createWindow(nullptr));
  EXPECT_EQ(nullptr, status->getIcon());
  EXPECT_EQ(nullptr, status->baseReserved());
  EXPECT_EQ(nullptr, status->objectReserved());
  vector<IFlag*> flags;
  status->getFlags(flags);
  EXPECT_EQ(0u, flags.size());
  EXPECT_EQ(0u, status->accessPoint.size());
  EXPECT_EQ(0u, status->backbone.size());
  EXPECT_EQ(0, status->registered);
  status->release();
}

// canCopy follows the object's own canClone; toString feeds getName.
class Restricted : public ArlanStatus {
 public:
  bool canClone() override { return false; }
  string toString() override { return string("restricted"); }
};

class CopyableRestricted : public Restricted {
 public:
  bool canCopy() override { return true; }
};

TEST(ObjectDefaults, OverridesFlowIntoTheDependentDefaults) {
  IObject* restricted = new Restricted;
  EXPECT_FALSE(restricted->canCopy());
  EXPECT_STREQ("restricted", restricted->getName().c_str());
  restricted->release();

  IObject* copyable = new CopyableRestricted;
  EXPECT_FALSE(copyable->canClone());
  EXPECT_TRUE(copyable->canCopy());
  copyable->release();
}

}  // namespace
