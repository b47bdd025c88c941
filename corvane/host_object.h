// Internal: the counted host object base, the registry of live host objects,
// and the helpers that write the record and read the test controls.
//
// Every object the library hands out derives from `counted<Interface>` for
// its host interface class. The count starts at 0 (whoever receives the
// object takes the first reference) and every retain, release and the
// destruction are recorded. Live objects are kept in a registry so that the
// inspection functions of corvane.h can tell whether a pointer they are
// given is one of ours, and of which class, without RTTI. Process-wide
// objects are `permanent`: they hold a reference of their own, never delete
// themselves and are not counted by live_objects().
#ifndef ARLAN_CORVANE_HOST_OBJECT_H
#define ARLAN_CORVANE_HOST_OBJECT_H

#include "corvane/corvane.h"

namespace corvane {

enum object_class {
  class_service_manager,
  class_icon,
  class_field,
  class_packer,
  class_window,
  class_view,
  class_enum,
  class_flag,
  class_owner_link,
};

// A live host object in the registry (a doubly linked list).
struct object_entry {
  object_entry* previous;
  object_entry* next;
  const void* self;  // the object as its host interface pointer
  object_class kind;
  bool permanent;
};

void register_object(object_entry* entry);
void unregister_object(object_entry* entry);
// The live entry for `self` of the given class, or null.
object_entry* find_object(const void* self, object_class kind);

// Appends a zeroed event of the kind and name and returns it for filling.
// Events never move, so the reference stays good while the call goes on to
// record others.
event& add_event(event_kind kind, const char* name);
// The event at an index, for filling in one that a helper recorded.
event& event_at(unsigned int index);
// Copies a text into a fixed event field, cut to fit and zero-terminated.
void copy_text(char* field, unsigned int field_size, const char* text, unsigned int length);
inline void copy_text(char* field, unsigned int field_size, const string& text) {
  copy_text(field, field_size, text.c_str(), text.size());
}

// A new owner link for `owned`; it keeps `holder` (when not null) alive.
IBase* make_owner_link(const void* owned, IBase* holder);
// True when the object is one that create_interface made (an Interface): its
// owner is the link that create_interface gave it. Status objects carry
// links too, but are no interfaces.
bool made_by_factory(IObject* object);

// Appends the class name inside the object's objtype() text.
void class_name_of(IObject* object, string& out);

// True when the control asks this call of the function to give null, and
// then marks the call's event as forced; counts the call off a limited
// control.
bool take_null(control which, event& call);

template <class Base>
class counted : public Base {
 public:
  void retain() override {
    ++count_;
    event& e = add_event(corvane::retain, name_);
    e.target = static_cast<Base*>(this);
    e.arg = about_;
    e.count = count_;
  }

  void release() override {
    --count_;
    event& e = add_event(corvane::release, name_);
    e.target = static_cast<Base*>(this);
    e.arg = about_;
    if (count_ <= 0) count_ = 0;
    e.count = count_;
    if (count_ == 0 && !entry_.permanent) delete this;
  }

  int getRefCount() override { return count_; }

 protected:
  counted(object_class kind, const char* name, bool permanent = false)
      : about_(0), name_(name), count_(permanent ? 1 : 0) {
    entry_.previous = 0;
    entry_.next = 0;
    entry_.self = static_cast<Base*>(this);
    entry_.kind = kind;
    entry_.permanent = permanent;
    register_object(&entry_);
  }

  ~counted() override {
    unregister_object(&entry_);
    event& e = add_event(corvane::destroy, name_);
    e.target = static_cast<Base*>(this);
    e.arg = about_;
  }

  // What the object is about, shown as `arg` of its counted events: the
  // object an owner link belongs to, the member a view or field is bound to.
  const void* about_;

 private:
  object_entry entry_;
  const char* name_;
  int count_;
};

// Looks `p` up as a live object of the class and gives it as T, or null. T
// must be the class registered under `kind`.
template <class T, class P>
T* live_as(const P* p, object_class kind) {
  if (!p) return 0;
  object_entry* entry = find_object(static_cast<const void*>(p), kind);
  return entry ? static_cast<T*>(const_cast<P*>(p)) : 0;
}

}  // namespace corvane

#endif  // ARLAN_CORVANE_HOST_OBJECT_H
