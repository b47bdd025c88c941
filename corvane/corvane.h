// corvane: the host library's own interface for the host program, the tools
// and the tests, beside the host functions that plug-ins call (plugin/host/).
//
// The library keeps one process-wide host: a service manager, a registry of
// interface kinds, and a record of everything that happened across the
// boundary. Every object the library hands out (service manager, icons,
// fields, packers, windows, views, enumerations, flags, owner links) is
// counted and recorded: each retain, release and destruction is an
// event, and so is every host function call and every call the host makes
// into a plug-in's objects. Tests read the record instead of private state.
//
// Exports: the host functions of plugin/host/ under the linker names that
// their declarations there give (which a plug-in imports by), and beside them
// only the functions below, all in namespace corvane, which no plug-in built
// against the host interface can ask for.
//
// Choices the plug-in leaves to the host, made here:
//
// - registerInterfaceType(code, name, factory, flag): `code` is the kind's
//   interface class, stored into every object the kind's factory makes
//   (Interface::hostValue1): 1 wired, 2 wireless, 3 virtual (tunnels,
//   bridges); any other value is kept as given. `flag` tells whether the user
//   may add such an interface by hand (true) or only routers report them
//   (false). Registering a name again replaces the earlier kind; a null
//   factory or an empty name registers nothing and gives false.
// - Services are kept by addService (one reference) and started later, never
//   inside the plug-in's attach: start_services() starts those not started
//   yet, and looking a kind up by name (find_kind, create_interface) does it
//   first, so a service always starts before its kinds are needed.
//   restart_services() starts every kept service again. shutdown() releases
//   them and forgets the kinds; a host calls it before unloading plug-ins.
//   The host never calls notifyA, notifyB or notifyC.
// - loadIcon(module, id): on Windows the group icon resource `id`
//   (RT_GROUP_ICON) of the module, which must list exactly one image whose
//   RT_ICON resource exists with the size the group states; natively id 300
//   gives a 16 x 16, 16-colour icon and other ids give null.
// - Member types: mbr_type_generic(n) is an unsigned little-endian integer of
//   n bytes (1, 2, 4 or 8; other sizes give null), mbr_type_string() a
//   `string`, mbr_type_Raw() a `vector<unsigned char>`. Each call for the same
//   type gives the same process-wide object.
// - Field makers check that the member type fits the field: fldNumber takes
//   integers of 1, 2 or 4 bytes, fldBool integers of any size, fldString a
//   string, fldRaw and fldRstRaw a byte vector. A member that does not fit,
//   or a record not filled by init (or already cleared by destroy), gives
//   null, and packers ignore a null field.
// - fldRaw against fldRstRaw: when a message without the field is moved into
//   an object, a fldRaw member keeps its bytes and a fldRstRaw member is
//   emptied ("reset"): status addresses vanish when the router stops
//   reporting them, while a configured address stays.
// - The int of addField and addReadOnlyField is the position of the new
//   field in the packer: -1 (or any value outside 0..size) appends it, a
//   position inserts it before the field there.
// - Read-only fields travel from the message to the object only: pack()
//   writes the writable fields (the edit the host sends back), unless asked
//   for all of them.
// - addInterfaceFields adds, in this order, the Interface members:
//     STD_ID       u32 0xFE0001  `id`           read-only
//     name         string 1      `name`
//     STD_DISABLED bool 0xFE000A `hostFlags[0]` (disabled)
//     STD_DYNAMIC  bool 0xFE0007 `hostFlags[1]` (made by the router) read-only
//     STD_INACTIVE bool 0xFE0008 `hostFlags[2]` (link down)          read-only
//   `typeName` is the class and does not travel; hostValue1 is the kind code;
//   hostValue2 and hostValue3 are unused and stay 0.
// - createObjectWindow(parent, object, flag): the window keeps references on
//   the parent (when not null) and the object; `flag` true makes the window
//   editable, false shows every row read-only. A view added before any tab
//   lands on an untitled tab. finish() ends the building: later addView and
//   addTab calls are ignored and a second finish() gives false.
// - createGeneralTab, createStatusTab and createTrafficTab open the tabs
//   "General", "Status" and "Traffic"; the status tab keeps a reference on
//   its status object and makes it an owner link that belongs to the
//   window's object (the window's object itself, shown as its own status,
//   and an interface made through a kind's factory keep their owners). The
//   host adds no rows of its own.
// - Views: the MAC address views show the bytes as upper-case hex pairs
//   joined by colons; the plain one shows an empty address as
//   00:00:00:00:00:00, the optional one as nothing. numberView(label, value,
//   base, minimum, maximum) shows and reads the value in `base` (2 to 16;
//   other bases mean 10; base 16 in upper-case digits, an input may start
//   with 0x) and accepts edits from minimum to maximum inclusive.
//   optStringView(label, value, minLength, maxLength) accepts the empty
//   string and any text of minLength to maxLength bytes, never more than the
//   65535 bytes a message value holds. Boolean views show
//   "yes" and "no" and read yes, no, true, false, on, off, 1, 0.
// - Enumerations map a member value v to entry v of their table, so 0 is the
//   first (for the plug-in's tables the empty) entry; a value past the table
//   shows as its decimal number. An edit names an entry by its text (never
//   the empty text: an empty entry stands for a value not set) and stores
//   its index. createEnum copies the texts. createArpsEnum() has the
//   entries "enabled", "disabled", "proxy-arp", "reply-only".
// - The Interface operations of the host: createWindow opens a window with
//   the general and traffic tabs; canClone is true; getPacker is the host's
//   packer holding the interface fields above; toString and getName give
//   `name`, or `typeName` while the name is empty; getFlags adds the host's
//   flags "disabled", "dynamic" and "inactive" for the flag bytes that are
//   set (process-wide flag objects, not counted for the caller); getIcon is
//   null. getType(object) is the class name inside the object's objtype()
//   text ("ArlanInterface" for "virtual const char* ArlanInterface::objtype()").
// - Objects made through a kind's factory (create_interface) get an owner
//   link as their owner. Links are counted host objects that record their
//   destruction, which the object's own destructor causes by releasing its
//   owner: so the record shows every destruction of an interface or status
//   object, once per object.
#ifndef ARLAN_CORVANE_CORVANE_H
#define ARLAN_CORVANE_CORVANE_H

#include "message/message.h"
#include "plugin/host/host.h"

namespace corvane {

// ---- The record --------------------------------------------------------

enum event_kind {
  call,          // a host function or a method of a host object was called
  retain,        // retain on a host object; count is the count after it
  release,       // release on a host object; count is the count after it
  destroy,       // a host object was destroyed
  host_call,     // the host called into a plug-in's object or factory
  host_retain,   // the host retained a plug-in's object; count after it
  host_release,  // the host released a plug-in's object; count after it
};

// One thing that happened. Which fields a call fills is given beside each
// host function in the library's sources; in short:
//   name     the function ("loadIcon", "addField", "start"), or for counted
//            events the class of the object ("icon", "packer", "service")
//   target   the object a method was called on, or the counted object
//   arg      the first pointer argument (field, view, member address,
//            parent, module, service, factory, member record); for counted
//            events what the object is about (an owner link's object, a
//            view's member)
//   arg2     the second pointer argument (member type, enumeration, object)
//   result   the pointer a call returned
//   numbers  integer arguments in order (offset, id, code, base, min, max)
//   flag     a call's bool argument or result
//   text     a text argument (name, label, title), cut to 63 bytes
//   note     a second text argument (the note of addView), cut to 31 bytes
//   forced   the call gave null because a test control asked for it
struct event {
  event_kind kind;
  const char* name;
  const void* target;
  const void* arg;
  const void* arg2;
  const void* result;
  unsigned int numbers[3];
  int count;
  bool flag;
  bool forced;
  char text[64];
  char note[32];
};

CORVANE_API unsigned int record_size();
// The event at `index` (below record_size()); it stays where it is, so the
// reference is valid until the record is cleared.
CORVANE_API const event& record_at(unsigned int index);
CORVANE_API void clear_record();

// Host objects alive now (made and not yet destroyed), the process-wide ones
// not counted. A balanced run ends where it began.
CORVANE_API unsigned int live_objects();

// ---- Test controls -------------------------------------------------------

enum control {
  get_service_manager,
  create_packer,
  create_object_window,
  load_icon,
};

const unsigned int always = 0xFFFFFFFFu;

// Makes the next `calls` calls of the function return null (`always`: until
// changed; 0: normal again).
CORVANE_API void give_null(control which, unsigned int calls);
// Every function normal again.
CORVANE_API void reset_controls();

// ---- Services and kinds --------------------------------------------------

CORVANE_API unsigned int service_count();
CORVANE_API IService* service_at(unsigned int index);
CORVANE_API unsigned int service_starts(unsigned int index);  // starts so far
// Starts the services not started yet; gives how many it started.
CORVANE_API unsigned int start_services();
// Starts every kept service again; gives how many.
CORVANE_API unsigned int restart_services();
// Releases every service and forgets every kind (their factories live in
// modules about to go). Controls and the record stay.
CORVANE_API void shutdown();

struct kind_info {
  unsigned int code;
  const char* name;  // valid while the kind is registered
  InterfaceFactory factory;
  bool flag;
};

CORVANE_API unsigned int kind_count();
CORVANE_API bool kind_at(unsigned int index, kind_info* out);
// Starts pending services first, then looks the name up.
CORVANE_API bool find_kind(const char* name, kind_info* out);

// Makes an object of the named kind through its factory, takes the first
// reference, gives it an owner link and stores the kind code; null when the
// kind is unknown or the factory gave null. The message goes to the factory;
// fill the object with unpack().
CORVANE_API Interface* create_interface(const char* kind, const zm::message& message);

// The host's own retain and release on a plug-in's object, recorded.
CORVANE_API void retain_object(IBase* object, const char* what);
CORVANE_API void release_object(IBase* object, const char* what);

// The object an owner link belongs to, or null when `owner` is no live link.
CORVANE_API const void* owner_link_object(const IBase* owner);

// The name of one of the host's flags ("disabled", "dynamic", "inactive"),
// or null for any other pointer.
CORVANE_API const char* flag_name(const IFlag* flag);

// ---- Icons -----------------------------------------------------------------

struct icon_info {
  unsigned int group_id;  // the group resource asked for
  unsigned int image_id;  // the image resource it names
  unsigned int width;
  unsigned int height;
  unsigned int colours;   // 0 means 256 or more
  unsigned int planes;
  unsigned int bits;
  unsigned int bytes;     // size of the image resource
};

// False when `icon` is no live icon of this library.
CORVANE_API bool describe_icon(const IIcon* icon, icon_info* out);

// ---- Member types, fields and packers ---------------------------------------

enum member_kind { integer_member, string_member, raw_member };

struct member_type_info {
  member_kind kind;
  unsigned int size;  // bytes of an integer member; 0 for the others
  const char* name;   // "generic(4)", "string", "Raw"
};

CORVANE_API bool describe_member_type(const member_type* type, member_type_info* out);

struct field_info {
  const IField* field;
  const char* maker;       // "fldRaw", "fldRstRaw", "fldNumber", "fldBool", "fldString"
  unsigned int offset;     // of the member in its object
  const member_type* type;
  unsigned int id;         // full id, kind tag included
  unsigned int number;     // the bare field number
  bool read_only;          // added with addReadOnlyField
  bool reset_when_absent;  // fldRstRaw
};

// Fields of a live packer of this library, in order; 0 / false otherwise.
CORVANE_API unsigned int packer_size(const IPacker* packer);
CORVANE_API bool packer_field(const IPacker* packer, unsigned int index, field_info* out);

// The host's packer of the Interface members (the one Interface::getPacker
// gives).
CORVANE_API IPacker* interface_packer();

// Moves the message's fields into the object's members, through the
// object's packer (getPacker, recorded). False when the object has no packer.
CORVANE_API bool unpack(IObject* object, const zm::message& message);
// Writes the object's members into the message: the writable fields, or all
// with `with_read_only`. False when the object has no packer.
CORVANE_API bool pack(IObject* object, zm::message& message, bool with_read_only);

// The same with an explicit packer, for an object at `object`.
CORVANE_API void unpack_with(const IPacker* packer, void* object, const zm::message& message);
CORVANE_API void pack_with(const IPacker* packer, const void* object, zm::message& message,
                           bool with_read_only);

// ---- Windows, tabs and views -----------------------------------------------

// Calls the object's createWindow (recorded) and takes a reference on the
// window it gives; release it with release_window.
CORVANE_API IObjectWindow* open_window(IObject* object, IBase* parent);
CORVANE_API void release_window(IObjectWindow* window);

enum tab_kind { plain_tab, general_tab, status_tab, traffic_tab };

struct tab_info {
  const char* title;
  tab_kind kind;
  unsigned int rows;
  IObject* status;  // the status tab's object, else null
};

// What a row shows, by the view that made it. Code that handles rows
// switches over it without a default, so that a kind added here is a
// compiler error wherever it is not handled yet.
enum class row_kind {
  mac_address,           // roMACAddressView: bytes as XX:XX:..., empty as zeros
  optional_mac_address,  // roOptMACAddressView: the same, empty as nothing
  choice,                // enumView: an entry of the enumeration
  flag,                  // booleanView, roBooleanView: yes or no
  number,                // numberView: a number in its base, in a range
  text,                  // optStringView: a text of bounded length
};

// How a row takes an edit in its window, which is all a front end needs to
// pick a control: not at all (read-only by its view, by its kind or because
// the window is), one entry of the enumeration `names`, yes or no, or a
// text in the form the row shows its value.
enum class row_input { none, choice, flag, text };

struct row_info {
  const IView* view;
  row_kind kind;
  row_input input;
  const char* maker;     // the view maker: "roMACAddressView", "enumView", ...
  const char* label;
  const char* note;
  const void* member;    // the bound member
  bool read_only;        // by its maker; a window made with flag false shows
                         // every row read-only besides
  unsigned int numbers[3];  // numberView: base, minimum, maximum;
                            // optStringView: minLength, maxLength
  const IEnum* names;    // enumView's enumeration
};

struct window_info {
  IObject* object;
  const IBase* parent;
  bool editable;
  bool finished;
  unsigned int tabs;
};

// False when `window` is no live window of this library.
CORVANE_API bool describe_window(const IObjectWindow* window, window_info* out);
CORVANE_API bool window_tab(const IObjectWindow* window, unsigned int tab, tab_info* out);
CORVANE_API bool window_row(const IObjectWindow* window, unsigned int tab, unsigned int row,
                            row_info* out);

// Entries of a live enumeration of this library.
CORVANE_API unsigned int enum_size(const IEnum* names);
CORVANE_API const char* enum_entry(const IEnum* names, unsigned int index);

// Text functions write at most `size` bytes including a terminating zero
// (none when size is 0) and give the length of the whole text, like
// snprintf, so a caller can size its buffer and ask again.

// The value of a row as the window shows it.
CORVANE_API unsigned int row_text(const IObjectWindow* window, unsigned int tab, unsigned int row,
                                  char* out, unsigned int size);
// The window with every tab, row, label, value and note.
CORVANE_API unsigned int render_window(const IObjectWindow* window, char* out, unsigned int size);

enum edit_result {
  edit_done,
  edit_unknown_label,  // no row has the label
  edit_read_only,      // the row (or the whole window) is read-only
  edit_bad_value,      // the text is no value of the row's kind
  edit_out_of_range,   // a number outside the range, a text of the wrong length
};

// Sets the member bound to the first row with the label, parsing the value
// as the row shows values. Nothing changes unless the result is edit_done.
CORVANE_API edit_result edit_row(IObjectWindow* window, const char* label, const char* value);

// One edit of a row by its label, in the form the row shows its value.
struct row_edit {
  const char* label;
  const char* value;
};

// Edits several rows, all or nothing: every edit is parsed against its row
// (the first with its label, in tab order) before any member is stored, so
// a refused edit leaves every member as it was. Gives edit_done, or the
// result of the first edit refused, whose index goes to *refused (when not
// null). Edits of the same row apply in order: the last one stays.
CORVANE_API edit_result edit_rows(IObjectWindow* window, const row_edit* edits, unsigned int count,
                                  unsigned int* refused);
CORVANE_API const char* edit_result_text(edit_result result);

// The first row with the label, in tab order; false when none has it.
CORVANE_API bool find_row(const IObjectWindow* window, const char* label, unsigned int* tab,
                          unsigned int* row);

// What values a row takes, for the message of a refused edit: "the row is
// read-only", "expected one of: enabled, disabled", "expected yes, no, ...",
// the range and base of a number, the length of a text (snprintf-style, as
// the text functions above).
CORVANE_API unsigned int row_accepts(const IObjectWindow* window, unsigned int tab,
                                     unsigned int row, char* out, unsigned int size);

// Moves the message into an opened window's objects: the window's object
// and the object of every status tab (the plug-in makes those when the
// window opens), each through its own packer, as unpack() does. False when
// `window` is no live window or its object has no packer; a status object
// without a packer is left as it is.
CORVANE_API bool unpack_window(IObjectWindow* window, const zm::message& message);

}  // namespace corvane

#endif  // ARLAN_CORVANE_CORVANE_H
