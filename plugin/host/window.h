// Object windows, tabs, views and enumerations as the plug-in sees them.
//
// An object window is built by the host for one object; the plug-in adds the
// host's standard tabs, its own tabs and views. A view goes to the tab opened
// last. Views are bound to members by address, so the objects must outlive
// the window (the host keeps references on them). Views, enumerations and
// the status object handed to a tab belong to the host from then on. Slot
// order after IBase's six (base.h):
//   IObjectWindow  6 addView  7 finish  8 addTab
#ifndef ARLAN_PLUGIN_HOST_WINDOW_H
#define ARLAN_PLUGIN_HOST_WINDOW_H

#include "plugin/host/base.h"

class IView : public IBase {
 protected:
  ~IView() override;
};

class IEnum : public IBase {
 protected:
  ~IEnum() override;
};

class IObjectWindow : public IBase {
 protected:
  ~IObjectWindow() override;

 public:
  // Both strings are copied.
  virtual void addView(IView* view, const string& note) = 0;
  // Ends the building of the window.
  virtual bool finish() = 0;
  virtual void addTab(const string& title) = 0;
};

// A new window for `object`, or null. The plug-in passes true as `flag`; its
// meaning is the host's.
CORVANE_API IObjectWindow* createObjectWindow(IBase* parent, IObject* object, bool flag);

// The host's tabs; the status tab shows (and keeps) the status object.
CORVANE_API bool createGeneralTab(IObjectWindow* window, IObject* object);
CORVANE_API bool createStatusTab(IObjectWindow* window, IObject* status);
CORVANE_API bool createTrafficTab(IObjectWindow* window, IObject* object);

// Views; the label is copied. The numbers' meaning is the host's.
CORVANE_API IView* roMACAddressView(const string& label, vector<unsigned char>* value);
CORVANE_API IView* roOptMACAddressView(const string& label, vector<unsigned char>* value);
CORVANE_API IView* enumView(const string& label, Number* value, IEnum* names);
CORVANE_API IView* booleanView(const string& label, Bool* value);
CORVANE_API IView* roBooleanView(const string& label, Bool* value);
CORVANE_API IView* numberView(const string& label, Number* value, unsigned int base,
                              unsigned int minimum, unsigned int maximum);
CORVANE_API IView* optStringView(const string& label, string* value, unsigned int minLength,
                                 unsigned int maxLength);

// An enumeration of the texts of `names`, a table ending in a null entry.
CORVANE_API IEnum* createEnum(const char* const* names);
// The host's own ARP enumeration.
CORVANE_API IEnum* createArpsEnum();

#endif  // ARLAN_PLUGIN_HOST_WINDOW_H
