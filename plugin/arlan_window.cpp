// ArlanInterface::createWindow: the rows of the interface window.
//
// Rows are bound to members by address; the host keeps references on the
// interface and the status object for as long as the window shows them.
// Every view goes to the tab opened last: the MAC address and ARP rows to the
// host's general tab, the radio settings to "Radio", the status rows to the
// host's status tab.
#include "plugin/arlan_interface.h"
#include "plugin/arlan_status.h"

const char* const frequencyNames[7] = {"",         "2412 MHz", "2427 MHz", "2442 MHz",
                                       "2457 MHz", "2465 MHz", 0};
const char* const bitrateNames[6] = {"", "354 kbps", "500 kbps", "1 Mbps", "2 Mbps", 0};

namespace {

const unsigned int allBits = 4294967295u;

}  // namespace

IObjectWindow* ArlanInterface::createWindow(IBase* parent) {
  IObjectWindow* window = createObjectWindow(parent, this, true);
  if (!window) return 0;
  createGeneralTab(window, this);

  // Labels and notes are temporaries that live until addView returns.
  window->addView(roMACAddressView(string("MAC Address"), &macAddress), string(""));
  window->addView(enumView(string("ARP"), &arp, createArpsEnum()), string(""));

  window->addTab(string("Radio"));
  window->addView(enumView(string("Frequency"), &frequency, createEnum(frequencyNames)),
                  string(""));
  window->addView(enumView(string("Bitrate"), &bitrate, createEnum(bitrateNames)), string(""));
  window->addView(booleanView(string("TMA Mode"), &tmaMode), string(""));
  window->addView(optStringView(string("Card Name"), &cardName, 0, allBits), string(""));
  window->addView(numberView(string("SID"), &sid, 16, 0, allBits), string("hex"));

  // A new status object per window; the status tab takes its first
  // reference.
  ArlanStatus* status = new ArlanStatus;
  if (status) {
    createStatusTab(window, status);
    window->addView(roBooleanView(string("Registered"), &status->registered), string(""));
    window->addView(roOptMACAddressView(string("Access Point"), &status->accessPoint),
                    string(""));
    window->addView(roOptMACAddressView(string("Backbone"), &status->backbone), string(""));
  }

  createTrafficTab(window, this);
  window->finish();
  return window;
}
