// The check of a flat input (flat_check.h): the reader's walk over the
// records or the legacy entries, with its checks on the same bytes in the
// same order (flat_reader.cpp), decoding nothing.
#include "message/flat_check.h"

#include <stdarg.h>
#include <stdio.h>

#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"

namespace zm {
namespace flat {

namespace {

// One pass over the input: pos_ only moves forward and stays at or below length_, because each
// step compares a size with left() before adding it. The report holds two separate results: note()
// records the first trouble, finish() where the walk ended.
class walk {
 public:
  walk(const unsigned char* data, unsigned int length) : data_(data), length_(length), pos_(0) {
    // A walk that notes nothing leaves these values standing, so a complete input reports its own
    // length as the offset.
    report_.outcome = check_complete;
    report_.offset = length;
    report_.stop = length;
    report_.ended = false;
    report_.reason[0] = 0;
  }

  check_report& report() { return report_; }

  // Notes the first trouble only: what comes after it is the reader
  // reading on, and the first is where the input went wrong.
  void note(check_outcome outcome, unsigned int offset, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 4, 5)))
#endif
  {
    if (report_.outcome != check_complete) return;
    report_.outcome = outcome;
    report_.offset = offset;
    va_list args;
    va_start(args, format);
    // A reason longer than the array is cut and still ends in a zero byte.
    vsnprintf(report_.reason, sizeof report_.reason, format, args);
    va_end(args);
  }

  // The reader's record loop from `start`, as flat_reader.cpp runs it.
  void records(unsigned int start, bool pass_through) {
    pos_ = start;
    // Each pass consumes at least the id word, so the loop ends on any input, even where bytes are
    // read as records that were never written as such.
    while (left() >= id_size) {
      const unsigned int record = pos_;
      const unsigned int word = get32(data_ + pos_);
      pos_ += id_size;
      // Outside pass-through mode the mark is not looked at, and the record is decoded by its kind
      // like any other.
      if (pass_through && (word & pass_through_flag) != 0) {
        if (!marked(record, word)) return finish(false);
        continue;
      }
      if (!decoded(record, word)) return finish(false);
    }
    if (left() != 0)
      note(check_stopped, pos_, "%u byte%s after the last record, too few for a record", left(),
           left() == 1 ? "" : "s");
    // True means that the walk used up every byte, not that the input is in order: an unknown kind
    // in the last four bytes is noted as damaged, yet nothing is left over.
    finish(left() == 0);
  }

  // The legacy entries after the count, as the reader's decoding walk takes
  // them.
  void legacy(unsigned int entries) {
    // The entry count stands in the same two leading bytes as the signature would, so the entries
    // start right behind it.
    pos_ = signature_size;
    for (unsigned int e = 1; e <= entries; ++e) {
      const unsigned int entry = pos_;
      if (left() < legacy_header_size) {
        note(check_stopped, entry, "the header of entry %u of %u runs past the end", e, entries);
        return finish(false);
      }
      const unsigned int kind = data_[pos_];
      const unsigned int count = get16(data_ + pos_ + 5);
      pos_ += legacy_header_size;
      // The position is already past the header here, so the report's stop lies behind it while
      // the offset names the entry's first byte.
      if (kind == 0 || kind > legacy_kind_message) {
        note(check_stopped, entry, "entry %u of %u has the kind code %u, which is none of 1 to 5", e,
             entries, kind);
        return finish(false);
      }
      // Only a count of exactly 1 selects the single value. A count of 0 goes to the array form,
      // which takes no bytes and succeeds.
      if (!(count == 1 ? legacy_value(kind) : legacy_array(kind, count))) {
        note(check_stopped, entry, "the %s of entry %u of %u runs past the end",
             count == 1 ? "value" : "elements", e, entries);
        return finish(false);
      }
    }
    if (left() != 0)
      note(check_stopped, pos_, "%u byte%s after the last of the %u entries", left(),
           left() == 1 ? "" : "s", entries);
    finish(left() == 0);
  }

 private:
  // Unsigned, so a position beyond length_ would wrap to a huge remainder and let later bounds
  // checks pass.
  unsigned int left() const { return length_ - pos_; }

  void finish(bool ended) {
    report_.stop = pos_;
    report_.ended = ended;
  }

  static const char* kind_text(unsigned int word) {
    const char* name = kind_name(word & kind_mask);
    return name ? name : "unknown";
  }

  // A record carrying the pass-through mark, kept whole: false when its
  // value runs past the end, where the reader stops.
  bool marked(unsigned int record, unsigned int word) {
    unsigned int size = 0;
    // On failure the position stays just behind the id word, and that is the stop reported.
    if (!value_size(word, data_ + pos_, left(), size)) {
      note(check_stopped, record, "a %s record with the pass-through mark runs past the end",
           kind_text(word));
      return false;
    }
    pos_ += size;
    return true;
  }

  // One record after its id word; false where the reader stops at once.
  bool decoded(unsigned int record, unsigned int word) {
    const bool is_short = (word & short_flag) != 0;
    const unsigned int kind = word & kind_mask;
    switch (kind) {
      // The bool is carried by the id word itself, so no value bytes follow.
      case bool_tag:
        return true;
      case u32_tag:
      case u64_tag: {
        // The short flag matters for a u32 only; a u64 has one size whatever the flag says.
        const unsigned int size =
            kind == u64_tag ? u64_size : is_short ? u32_short_size : u32_long_size;
        if (left() < size) {
          note(check_stopped, record, "a %s record runs past the end", kind_text(word));
          // Going on would be wrong here: a u64 with 6 bytes left fails, but those 6 bytes would
          // be enough for the loop to read another id word.
          return false;
        }
        pos_ += size;
        return true;
      }
      case string_tag:
      case message_tag:
      case raw_tag: {
        const unsigned int field = is_short ? short_length_size : long_length_size;
        if (left() < field) {
          // The loop ends here: fewer than 4 bytes are left.
          note(check_stopped, record, "the length of a %s record runs past the end", kind_text(word));
          return true;
        }
        const unsigned int length = is_short ? data_[pos_] : get16(data_ + pos_);
        pos_ += field;
        // The position stays behind the length field and does not skip the value. With 10 bytes
        // announced and 6 left, the loop takes the first 4 of those 6 as the next id word.
        if (length > left()) {
          note(check_damaged, record,
               "a %s record runs past the end (it announces %u bytes, %u are left; the reader "
               "read them as further records)",
               kind_text(word), length, left());
          return true;
        }
        pos_ += length;
        return true;
      }
      case bool_array_tag:
      case u32_array_tag: {
        if (left() < count_size) {
          note(check_stopped, record, "the count of a %s record runs past the end", kind_text(word));
          return true;
        }
        const unsigned int each = kind == u32_array_tag ? u32_element_size : 1;
        const unsigned int count = get16(data_ + pos_);
        pos_ += count_size;
        // Dividing rounds down to whole elements: 3 u32 elements with 11 bytes left give 3 > 2, so
        // the array does not fit.
        if (count > left() / each) {
          note(check_damaged, record,
               "a %s record runs past the end (it announces %u elements, %u bytes are left; the "
               "reader read them as further records)",
               kind_text(word), count, left());
          return true;
        }
        pos_ += count * each;
        return true;
      }
      case string_array_tag:
      case message_array_tag:
      case raw_array_tag: {
        if (left() < count_size) {
          note(check_stopped, record, "the count of a %s record runs past the end", kind_text(word));
          return true;
        }
        const unsigned int count = get16(data_ + pos_);
        pos_ += count_size;
        for (unsigned int i = 0; i < count; ++i) {
          if (left() < long_length_size) {
            // Fewer than 2 bytes left: the loop ends here.
            note(check_stopped, record, "a %s record runs past the end (element %u of %u is not there)",
                 kind_text(word), i + 1, count);
            return true;
          }
          const unsigned int length = get16(data_ + pos_);
          pos_ += long_length_size;
          // The elements before this one stay consumed; the walk resumes at the bytes behind the
          // failing element's length.
          if (length > left()) {
            note(check_damaged, record,
                 "element %u of %u of a %s record runs past the end (it announces %u bytes, %u are "
                 "left; the reader read them as further records)",
                 i + 1, count, kind_text(word), length, left());
            return true;
          }
          pos_ += length;
        }
        return true;
      }
      default:
        note(check_damaged, record, "a record of no known kind (kind tag %u, read as its id word alone)",
             kind >> kind_shift);
        return true;
    }
  }

  // A legacy single value; false when it runs past the end.
  bool legacy_value(unsigned int kind) {
    if (kind == legacy_kind_bool || kind == legacy_kind_u32) {
      const unsigned int size = kind == legacy_kind_bool ? 1 : 4;
      if (left() < size) return false;
      pos_ += size;
      return true;
    }
    return counted_value();
  }

  bool legacy_array(unsigned int kind, unsigned int count) {
    if (kind == legacy_kind_bool || kind == legacy_kind_u32) {
      const unsigned int each = kind == legacy_kind_bool ? 1 : 4;
      // An array that does not fit still moves the position over the whole elements that do: 5 u32
      // values with 10 bytes left give n = 2, so the stop is 8 bytes further on and the answer is
      // false.
      const unsigned int n = count < left() / each ? count : left() / each;
      pos_ += n * each;
      return n == count;
    }
    for (unsigned int i = 0; i < count; ++i) {
      if (!counted_value()) return false;
    }
    return true;
  }

  // A 2-byte length and its bytes, the position moved as the reader moves it.
  bool counted_value() {
    if (left() < long_length_size) return false;
    const unsigned int length = get16(data_ + pos_);
    pos_ += long_length_size;
    // The length field stays consumed, so the stop lies behind it.
    if (length > left()) return false;
    pos_ += length;
    return true;
  }

  const unsigned char* data_;
  unsigned int length_;
  unsigned int pos_;
  check_report report_;
};

}  // namespace

check_report check(const unsigned char* data, unsigned int length, int mode) {
  walk w(data, length);
  // Bare records have no signature, so the walk starts at offset 0 and an empty input counts as
  // complete.
  if (mode == mode_bare) {
    w.records(0, false);
    return w.report();
  }
  // Must come before get16 and the data[0] and data[1] below, which need two bytes.
  if (length < signature_size) {
    w.note(check_not_message, 0, length == 0 ? "it is empty" : "it is 1 byte long");
    // No walk has run, so finish() has not replaced the constructor's stop, which is the full
    // length.
    w.report().stop = 0;
    return w.report();
  }
  const unsigned int first = get16(data);
  if (!starts_message(data, length)) {
    w.note(check_not_message, 0,
           "it starts with the bytes %02X %02X, neither the signature 4D 32 nor an entry count "
           "(00 00 to FF 00) of the older counted form",
           data[0], data[1]);
    w.report().stop = 0;
    return w.report();
  }
  // The two leading bytes are either the signature or, read low byte first, the number of legacy
  // entries: 03 00 means 3.
  if (first == signature)
    w.records(signature_size, mode == mode_pass_through);
  else
    w.legacy(first);
  return w.report();
}

}  // namespace flat
}  // namespace zm
