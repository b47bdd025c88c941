// addMemberField: one row of a packer's field map; classPacker: a class's
// one packer, described on first use.
//
// Fills a member record with the member's offset and type, makes the field
// from it, adds the field to the packer (which keeps it; -1 is the position
// the plug-in always passes) and clears the record, in that order.
#ifndef ARLAN_PLUGIN_FIELDS_H
#define ARLAN_PLUGIN_FIELDS_H

#include "plugin/host/host.h"
#include "plugin/host/ref.h"

enum field_access { readWrite, readOnly };

template <class Id>
void addMemberField(IPacker* packer, unsigned int offset, member_type* type,
                    IField* (*makeField)(const member&, Id), Id id, field_access access) {
  member record = member();
  init(record, offset, type);
  IField* field = makeField(record, id);
  if (access == readOnly)
    packer->addReadOnlyField(field, -1);
  else
    packer->addField(field, -1);
  destroy(record);
}

// The class's packer, kept in the class's own static holder (released at
// unload): made through the host and filled by describe on first use, the
// same one after that. When the host gives none the answer is null and the
// next call asks again.
inline IPacker* classPacker(ref<IPacker>& packer, void (*describe)(IPacker*)) {
  if (packer) return packer.get();
  packer = createPacker();
  if (!packer) return 0;
  IPacker* p = packer.get();
  describe(p);
  return p;
}

#endif  // ARLAN_PLUGIN_FIELDS_H
