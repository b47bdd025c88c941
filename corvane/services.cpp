// The service manager, the kind registry, owner links and the host's own
// retains and releases on plug-in objects.
//
// The manager is process-wide and holds a reference of its own, so a
// plug-in's retain and release around addService never destroy it. Services
// and kinds sit in plain malloc arrays without destructors: what a module
// still holds at exit stays reachable instead of being torn down while the
// module's code may already be gone.
#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "corvane/host_object.h"

namespace corvane {

namespace {

struct service_entry {
  IService* service;
  unsigned int starts;
};

struct kind_entry {
  unsigned int code;
  char* name;  // malloc copy
  InterfaceFactory factory;
  bool flag;
};

service_entry* services;
unsigned int services_size;
unsigned int services_capacity;

kind_entry* kinds;
unsigned int kinds_size;
unsigned int kinds_capacity;

template <class T>
void make_room(T*& items, unsigned int size, unsigned int& capacity) {
  if (size < capacity) return;
  capacity = capacity ? capacity * 2 : 8;
  items = static_cast<T*>(realloc(items, capacity * sizeof(T)));
}

class service_manager : public counted<IServiceManager> {
 public:
  service_manager() : counted(class_service_manager, "service_manager", true) {}
  ~service_manager() override {}

  // Keeps the service. It is started later (start_services), never inside
  // the attach of the module that adds it.
  void addService(IService* service) override {
    event& e = add_event(call, "addService");
    e.target = static_cast<IServiceManager*>(this);
    e.arg = service;
    if (!service) return;
    retain_object(service, "service");
    make_room(services, services_size, services_capacity);
    services[services_size].service = service;
    services[services_size].starts = 0;
    ++services_size;
  }
};

service_manager the_manager;

// Links are the owners the host gives to the objects it makes through a
// kind's factory and to status objects. Their destruction, which the
// object's own destructor causes, is the record of the object's end.
class owner_link : public counted<IBase> {
 public:
  // `holder`, when not null, is kept alive as long as the link: a status
  // object's link holds the interface the status belongs to. `factory`
  // marks the link of an object made through a kind's factory.
  owner_link(const void* owned, IBase* holder, bool factory)
      : counted(class_owner_link, "owner_link"), holder_(holder), factory_(factory) {
    about_ = owned;
    if (holder_) retain_object(holder_, "owner");
  }

  ~owner_link() override {
    if (holder_) release_object(holder_, "owner");
  }

  const void* owned() const { return about_; }
  bool factory() const { return factory_; }

 private:
  IBase* holder_;
  bool factory_;
};

unsigned int start_all(bool again) {
  unsigned int started = 0;
  // By index: a service may add services while it starts.
  for (unsigned int i = 0; i < services_size; ++i) {
    if (services[i].starts && !again) continue;
    IService* service = services[i].service;
    ++services[i].starts;
    event& e = add_event(host_call, "start");
    e.target = service;
    service->start();
    ++started;
  }
  return started;
}

kind_entry* lookup(const char* name) {
  for (unsigned int i = 0; i < kinds_size; ++i) {
    if (strcmp(kinds[i].name, name) == 0) return &kinds[i];
  }
  return 0;
}

void describe(const kind_entry& k, kind_info* out) {
  out->code = k.code;
  out->name = k.name;
  out->factory = k.factory;
  out->flag = k.flag;
}

}  // namespace

// Gives the owner link for a status object shown by a window of `holder`.
IBase* make_owner_link(const void* owned, IBase* holder) {
  return new owner_link(owned, holder, false);
}

bool made_by_factory(IObject* object) {
  owner_link* link = live_as<owner_link>(object->getOwner(), class_owner_link);
  return link && link->factory() && link->owned() == object;
}

void retain_object(IBase* object, const char* what) {
  if (!object) return;
  event& e = add_event(host_retain, what);
  e.target = object;
  object->retain();
  // The object keeps its own count: read it back.
  e.count = object->getRefCount();
}

void release_object(IBase* object, const char* what) {
  if (!object) return;
  // The count after is worked out before the call, since the release that
  // reaches 0 destroys the object.
  int after = object->getRefCount() - 1;
  event& e = add_event(host_release, what);
  e.target = object;
  e.count = after > 0 ? after : 0;
  object->release();
}

const void* owner_link_object(const IBase* owner) {
  owner_link* link = live_as<owner_link>(owner, class_owner_link);
  return link ? link->owned() : 0;
}

unsigned int service_count() { return services_size; }

IService* service_at(unsigned int index) {
  return index < services_size ? services[index].service : 0;
}

unsigned int service_starts(unsigned int index) {
  return index < services_size ? services[index].starts : 0;
}

unsigned int start_services() { return start_all(false); }

unsigned int restart_services() { return start_all(true); }

void shutdown() {
  // Detach the arrays first: a service's destructor may call back into the
  // host.
  service_entry* old = services;
  unsigned int n = services_size;
  services = 0;
  services_size = 0;
  services_capacity = 0;
  for (unsigned int i = 0; i < n; ++i) release_object(old[i].service, "service");
  free(old);

  for (unsigned int i = 0; i < kinds_size; ++i) free(kinds[i].name);
  free(kinds);
  kinds = 0;
  kinds_size = 0;
  kinds_capacity = 0;
}

unsigned int kind_count() { return kinds_size; }

bool kind_at(unsigned int index, kind_info* out) {
  if (index >= kinds_size) return false;
  describe(kinds[index], out);
  return true;
}

bool find_kind(const char* name, kind_info* out) {
  start_services();
  kind_entry* k = lookup(name);
  if (!k) return false;
  describe(*k, out);
  return true;
}

Interface* create_interface(const char* kind, const zm::message& message) {
  kind_info k;
  if (!find_kind(kind, &k)) return 0;
  event& e = add_event(host_call, "factory");
  e.arg = reinterpret_cast<const void*>(k.factory);
  copy_text(e.text, sizeof e.text, k.name, static_cast<unsigned int>(strlen(k.name)));
  // A kind's factory makes interface objects; the pointer is the Interface.
  Interface* object = static_cast<Interface*>(k.factory(message));
  e.result = object;
  if (!object) return 0;
  retain_object(object, "interface");
  object->hostValue1 = k.code;
  IBase* link = new owner_link(object, 0, true);
  event& s = add_event(host_call, "setOwner");
  s.target = object;
  s.arg = link;
  object->setOwner(link);
  return object;
}

}  // namespace corvane

// ---- Host functions --------------------------------------------------------

using namespace corvane;

// Record: result = the manager, forced when a control made it null.
IServiceManager* getServiceManager() {
  event& e = add_event(call, "getServiceManager");
  if (take_null(get_service_manager, e)) return 0;
  e.result = static_cast<IServiceManager*>(&the_manager);
  return &the_manager;
}

// Record: numbers[0] = code, text = name, arg = factory, flag = flag.
bool registerInterfaceType(unsigned int code, const string& name, InterfaceFactory factory,
                           bool flag) {
  event& e = add_event(call, "registerInterfaceType");
  e.numbers[0] = code;
  copy_text(e.text, sizeof e.text, name);
  e.arg = reinterpret_cast<const void*>(factory);
  e.flag = flag;
  if (!factory || name.empty()) return false;

  kind_entry* k = lookup(name.c_str());
  if (!k) {
    make_room(kinds, kinds_size, kinds_capacity);
    k = &kinds[kinds_size++];
    k->name = static_cast<char*>(malloc(name.size() + 1));
    memcpy(k->name, name.c_str(), name.size() + 1);
  }
  k->code = code;
  k->factory = factory;
  k->flag = flag;
  return true;
}
