// Icons: loadIcon and describe_icon.
//
// On Windows the icon is looked up in the module with the resource
// functions, as a host does it: the group resource names its one image,
// which must be an ICON resource of the size the group states, holding
// a bitmap header that matches the group's width, height and bit count. A
// missing or inconsistent resource gives null. Natively there are no
// resources; the plug-in's icon id gives an icon of the plug-in's format.
#include <string.h>

#include "corvane/host_object.h"
#include "support/bytes.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane {

namespace {

class icon : public counted<IIcon> {
 public:
  explicit icon(const icon_info& info) : counted(class_icon, "icon"), info_(info) {}
  ~icon() override {}

  const icon_info& info() const { return info_; }

 private:
  icon_info info_;
};

#ifdef _WIN32

// The resource's bytes and size, or null.
const unsigned char* resource_bytes(HINSTANCE module, unsigned int id, unsigned int type,
                                    unsigned int* size) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (!found) return 0;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return 0;
  *size = SizeofResource(module, found);
  return static_cast<const unsigned char*>(LockResource(loaded));
}

// Reads the group icon `id` and checks its first image; false when anything
// is missing or does not match.
bool find_icon(HINSTANCE module, unsigned int id, icon_info* out) {
  const unsigned int group_type = 14;  // RT_GROUP_ICON
  const unsigned int image_type = 3;   // RT_ICON
  unsigned int size = 0;
  const unsigned char* group = resource_bytes(module, id, group_type, &size);
  // Directory: reserved 0, type 1, count; then 14-byte entries. The kind's
  // icon is one image, so a group listing more (or none) is not it.
  if (!group || size < 6 + 14) return false;
  if (load_le16(group) != 0 || load_le16(group + 2) != 1 || load_le16(group + 4) != 1) return false;
  const unsigned char* entry = group + 6;
  out->group_id = id;
  out->width = entry[0] ? entry[0] : 256;
  out->height = entry[1] ? entry[1] : 256;
  out->colours = entry[2];
  out->planes = load_le16(entry + 4);
  out->bits = load_le16(entry + 6);
  out->bytes = load_le32(entry + 8);
  out->image_id = load_le16(entry + 12);

  unsigned int image_size = 0;
  const unsigned char* image = resource_bytes(module, out->image_id, image_type, &image_size);
  if (!image || image_size != out->bytes || image_size < 40) return false;
  // BITMAPINFOHEADER: size 40, width, height of colour and mask together,
  // planes 1, the group's bit count.
  if (load_le32(image) != 40 || load_le32(image + 4) != out->width ||
      load_le32(image + 8) != 2 * out->height || load_le16(image + 12) != 1 ||
      load_le16(image + 14) != out->bits) {
    return false;
  }
  unsigned int palette = out->bits <= 8 ? 4u << out->bits : 0;
  unsigned int colour_row = (out->width * out->bits + 31) / 32 * 4;
  unsigned int mask_row = (out->width + 31) / 32 * 4;
  return image_size == 40 + palette + out->height * (colour_row + mask_row);
}

#else

// The plug-in's icon as its resource describes it: 16 x 16, 16 colours.
bool find_icon(HINSTANCE, unsigned int id, icon_info* out) {
  if (id != 300) return false;
  out->group_id = 300;
  out->image_id = 1;
  out->width = 16;
  out->height = 16;
  out->colours = 16;
  out->planes = 1;
  out->bits = 4;
  out->bytes = 296;
  return true;
}

#endif

}  // namespace

bool describe_icon(const IIcon* i, icon_info* out) {
  icon* found = live_as<icon>(i, class_icon);
  if (!found) return false;
  *out = found->info();
  return true;
}

}  // namespace corvane

using namespace corvane;

// Record: arg = module, numbers[0] = id, result = the icon, forced.
IIcon* loadIcon(HINSTANCE module, int id) {
  event& e = add_event(call, "loadIcon");
  e.arg = module;
  e.numbers[0] = static_cast<unsigned int>(id);
  if (take_null(load_icon, e)) return 0;
  icon_info info;
  memset(&info, 0, sizeof info);
  if (id < 0 || !find_icon(module, static_cast<unsigned int>(id), &info)) return 0;
  icon* made = new icon(info);
  e.result = static_cast<IIcon*>(made);
  return made;
}
