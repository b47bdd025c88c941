// The out-of-line destructors of the host interface classes. Each is its
// class's key function, so this file carries the vtables; the plug-in and the
// host library both compile it in, and neither takes a vtable from the other.
#include "plugin/host/host.h"

IBase::~IBase() {}
IFlag::~IFlag() {}
IIcon::~IIcon() {}
IObject::~IObject() {}
IService::~IService() {}
IServiceManager::~IServiceManager() {}
IField::~IField() {}
IPacker::~IPacker() {}
IView::~IView() {}
IEnum::~IEnum() {}
IObjectWindow::~IObjectWindow() {}

Interface::~Interface() {
  if (owner) owner->release();
  // typeName and then name are destroyed by the compiler, in reverse order
  // of declaration.
}

const char* Interface::objtype() { return "virtual const char* Interface::objtype()"; }
