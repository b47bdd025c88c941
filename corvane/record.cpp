// The record of events, the registry of live host objects and the test
// controls. All three are plain process-wide data without destructors, so
// they stay usable while other modules' static objects are destroyed at exit
// (a plug-in releasing its icon during its unload still finds them).
#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "corvane/host_object.h"

namespace corvane {

namespace {

// Events live in blocks of events_per_block that never move, so an event&
// that add_event hands out stays valid while later events are added (a call
// can record its own nested calls before it fills in its result). Only the
// table of block pointers grows; clear_record keeps the blocks for reuse.
const unsigned int events_per_block = 256;

struct record_store {
  event** blocks;
  unsigned int block_count;
  unsigned int block_capacity;
  unsigned int size;
};

record_store the_record;

object_entry* live_head;
unsigned int live_count;

// Calls left to answer with null, per control (`always` for no end).
unsigned int null_calls[load_icon + 1];

}  // namespace

event& add_event(event_kind kind, const char* name) {
  const unsigned int block = the_record.size / events_per_block;
  if (block == the_record.block_count) {
    if (the_record.block_count == the_record.block_capacity) {
      // Doubling keeps appends cheap over long test loops.
      const unsigned int capacity = the_record.block_capacity ? the_record.block_capacity * 2 : 16;
      the_record.blocks =
          static_cast<event**>(realloc(the_record.blocks, capacity * sizeof(event*)));
      the_record.block_capacity = capacity;
    }
    the_record.blocks[the_record.block_count++] =
        static_cast<event*>(malloc(events_per_block * sizeof(event)));
  }
  event& e = the_record.blocks[block][the_record.size++ % events_per_block];
  memset(&e, 0, sizeof e);
  e.kind = kind;
  e.name = name;
  return e;
}

void copy_text(char* field, unsigned int field_size, const char* text, unsigned int length) {
  if (length > field_size - 1) length = field_size - 1;
  if (length) memcpy(field, text, length);
  field[length] = 0;
}

unsigned int record_size() { return the_record.size; }

const event& record_at(unsigned int index) { return event_at(index); }

event& event_at(unsigned int index) {
  assert(index < the_record.size && "event index past the end of the record");
  return the_record.blocks[index / events_per_block][index % events_per_block];
}

void clear_record() { the_record.size = 0; }

void register_object(object_entry* entry) {
  entry->previous = 0;
  entry->next = live_head;
  if (live_head) live_head->previous = entry;
  live_head = entry;
  if (!entry->permanent) ++live_count;
}

void unregister_object(object_entry* entry) {
  if (entry->previous) entry->previous->next = entry->next;
  else live_head = entry->next;
  if (entry->next) entry->next->previous = entry->previous;
  if (!entry->permanent) --live_count;
}

object_entry* find_object(const void* self, object_class kind) {
  for (object_entry* e = live_head; e; e = e->next) {
    if (e->self == self) return e->kind == kind ? e : 0;
  }
  return 0;
}

unsigned int live_objects() { return live_count; }

void give_null(control which, unsigned int calls) { null_calls[which] = calls; }

void reset_controls() {
  for (unsigned int& n : null_calls) n = 0;
}

bool take_null(control which, event& call) {
  unsigned int& n = null_calls[which];
  if (n == 0) return false;
  if (n != always) --n;
  call.forced = true;
  return true;
}

}  // namespace corvane
