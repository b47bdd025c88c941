// The host's out-of-line operations of Interface, getType, and the host's
// interface flags.
#include "corvane/host_object.h"

namespace corvane {

namespace {

// The host's flags are process-wide: getFlags hands out pointers without a
// reference for the caller.
class host_flag : public counted<IFlag> {
 public:
  explicit host_flag(const char* name) : counted(class_flag, "flag", true), name_(name) {}
  ~host_flag() override {}
  const char* name_;
};

host_flag disabled_flag("disabled");
host_flag dynamic_flag("dynamic");
host_flag inactive_flag("inactive");

// Record of an Interface operation: target = the object.
void record_operation(const char* name, Interface* object) {
  add_event(call, name).target = static_cast<IObject*>(object);
}

}  // namespace

const char* flag_name(const IFlag* flag) {
  host_flag* ours = live_as<host_flag>(flag, class_flag);
  return ours ? ours->name_ : 0;
}

}  // namespace corvane

using namespace corvane;

// Record: arg = the object, text = the type.
string getType(IObject* object) {
  string type;
  class_name_of(object, type);
  event& e = add_event(call, "getType");
  e.arg = object;
  copy_text(e.text, sizeof e.text, type);
  return type;
}

// A plain interface's window: the host's general and traffic tabs.
IObjectWindow* Interface::createWindow(IBase* parent) {
  record_operation("Interface::createWindow", this);
  IObjectWindow* window = createObjectWindow(parent, this, true);
  if (!window) return 0;
  createGeneralTab(window, this);
  createTrafficTab(window, this);
  window->finish();
  return window;
}

bool Interface::canClone() {
  record_operation("Interface::canClone", this);
  return true;
}

IPacker* Interface::getPacker() {
  record_operation("Interface::getPacker", this);
  return interface_packer();
}

string Interface::toString() {
  record_operation("Interface::toString", this);
  return name.empty() ? typeName : name;
}

string Interface::getName() {
  record_operation("Interface::getName", this);
  return name.empty() ? typeName : name;
}

void Interface::getFlags(vector<IFlag*>& flags) {
  record_operation("Interface::getFlags", this);
  if (hostFlags[0]) flags.push_back(&disabled_flag);
  if (hostFlags[1]) flags.push_back(&dynamic_flag);
  if (hostFlags[2]) flags.push_back(&inactive_flag);
}

IIcon* Interface::getIcon() {
  record_operation("Interface::getIcon", this);
  return 0;
}
