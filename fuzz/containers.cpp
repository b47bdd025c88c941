// check_containers (see targets.h): the input, read as a sequence of
// operations on two strings and on two vectors of each of three instances,
// is run against std::string and std::vector models. After every step each
// container must hold its model's elements and exactly the block that the
// growth rules give: a string's capacity becomes the larger of the new size
// and 8 whenever the new size does not fit, a vector's the larger of the new
// element count and 8; nothing else replaces a block, and nothing shrinks
// one.
#include "fuzz/targets.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/byte_reader.h"
#include "support/string.h"
#include "support/vector.h"

namespace zm_fuzz {

namespace {

// Replays fuzz input against the project's own string and vector and against std models kept
// beside them. One byte picks the container family, and further bytes pick the operation, which of
// the two containers it changes and the arguments. A step applies the same change to container and
// model, then compares contents and capacity of both containers in the pair. Null means agreement;
// otherwise the result is a message that travels unchanged up to check_containers. Arguments are
// kept within the called form's preconditions, so a reported difference belongs to the container
// and not to a bad call.
const unsigned int npos = string::npos;
// Bounds the work one input can cause, however long it is.
const int max_steps = 300;

struct reader : byte_reader {
  // A position within [0, size].
  unsigned int pos(size_t size) { return byte() % (unsigned(size) + 1); }
  // A count: mostly small, sometimes npos.
  unsigned int count() {
    // Bytes 240 to 255 give npos and the others wrap at 20, so 239 gives 19. Callers combine the
    // result with rest() where the model needs a real length.
    unsigned int b = byte();
    return b >= 240 ? npos : b % 20;
  }
  // Any start for the searches that check or clamp their start themselves.
  unsigned int start(size_t size) {
    // Reaches up to three positions past the size, and npos: with size 5 the ordinary results are
    // 0 to 8. Only searches whose model handles such a start may be given it.
    unsigned int b = byte();
    return b >= 240 ? npos : b % (unsigned(size) + 4);
  }
  // Up to 15 bytes of the input, zero bytes included.
  std::string bytes() {
    // The first byte sets the length and the loop then overwrites the blanks; a length byte of 37
    // gives 5 characters. Past the end of the input the characters are zero bytes.
    std::string s(byte() % 16, ' ');
    for (char& c : s) c = char(byte());
    return s;
  }
};

// One static buffer holds the message, so the returned pointer outlives the step, but the next
// failure overwrites the text.
char failure_text[160];

const char* failed(const char* what, int step, unsigned int op) {
  snprintf(failure_text, sizeof failure_text, "step %d, operation %u: %s", step, op, what);
  return failure_text;
}

// Clamps a count to what follows pos: size 10, pos 7 and n = npos give 3. The position must not
// exceed the size, or the unsigned subtraction wraps.
unsigned int rest(unsigned int pos, unsigned int n, size_t size) {
  unsigned int left = unsigned(size) - pos;
  return n < left ? n : left;
}

// ---- string ----

struct text_model {
  std::string s;
  // Counts characters without the terminator. The model starts a default-constructed string at 7
  // and a string built from content at exactly its length.
  unsigned int capacity;
};

// The block a string takes when an operation leaves n characters in it.
void grow(text_model& m, size_t n) {
  // From capacity 3, a length of 4 gives 8; from capacity 7, a length of 12 gives 12. A length
  // that fits changes nothing, which is why callers can pass the new size even after a shrink.
  if (n > m.capacity) m.capacity = n < 8 ? 8 : unsigned(n);
}

// Bytes compare as signed 8-bit values; the shorter run is the smaller.
int compare_runs(const char* a, size_t an, const char* b, size_t bn) {
  size_t n = an < bn ? an : bn;
  for (size_t i = 0; i < n; ++i) {
    // The sign matters for bytes from 0x80 up: 0x80 counts as -128 and sorts before 0x7F, the
    // reverse of what memcmp says.
    signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // The result is exactly -1, 0 or 1, because the compare step tests for equal values and not only
  // for equal signs.
  return an == bn ? 0 : an < bn ? -1 : 1;
}

// The byte at position p, the terminator at the size.
char at(const std::string& s, size_t p) { return p < s.size() ? s[p] : '\0'; }

// strncmp of the n pattern bytes against the text from p, which ends at its
// terminator.
bool strncmp_match(const std::string& s, size_t p, const char* pattern, size_t n) {
  // A zero in both texts ends the comparison as a match, so pattern bytes after an embedded zero
  // do not count. A pattern that runs past the text fails on the terminator unless it has a zero
  // there too, and n = 0 matches at once.
  for (size_t i = 0; i < n; ++i) {
    char a = at(s, p + i), b = pattern[i];
    if (a != b) return false;
    if (a == '\0') return true;
  }
  return true;
}

// Clamps a backward search to the last character: size 5 and pos 9 give 4. For an empty text the
// subtraction wraps to the largest unsigned value, so pos comes back unchanged and the callers
// must deal with it.
unsigned int back_start(const std::string& s, unsigned int pos) {
  unsigned int end = unsigned(s.size()) - 1;
  return pos < end ? pos : end;
}

// The position must be at most the size, since it is added to the pointer directly. In a text of
// a, b, zero, c, d a search for "cd" from 0 finds nothing, while one from 3 finds it at 3. An
// empty pattern is found at pos, even when pos is the size.
unsigned int model_find_zero_terminated(const std::string& s, unsigned int pos, const char* pattern) {
  std::string hay(s.c_str() + pos);  // both texts end at their first zero
  size_t hit = hay.find(pattern);
  return hit == std::string::npos ? npos : unsigned(pos + hit);
}

// Unlike the zero-terminated search, this one goes on past zeros in the text, and it tries no
// position at or beyond the size. An empty pattern at the size therefore gives npos.
unsigned int model_find_counted(const std::string& s, unsigned int pos, const char* pattern, size_t n) {
  for (size_t p = pos; p < s.size(); ++p)
    if (strncmp_match(s, p, pattern, n)) return unsigned(p);
  return npos;
}

unsigned int model_rfind(const std::string& s, unsigned int pos, const char* pattern, size_t n) {
  unsigned int start = back_start(s, pos);
  // Only an empty text can get here with a start above the size. A start of 0 on an empty text
  // passes, and the loop then tries the terminator, so an empty pattern is found at 0.
  if (start > s.size()) return npos;
  // Testing before the decrement visits start down to 0 with an unsigned index: a start of 2 tries
  // 2, 1 and 0.
  for (unsigned int p = start + 1; p-- > 0;)
    if (strncmp_match(s, p, pattern, n)) return p;
  return npos;
}

// A zero byte is an ordinary member here, because std::string::find looks through the whole set
// and does not stop at a terminator.
bool in_set(const std::string& set, char c) { return set.find(c) != std::string::npos; }

// With member true this finds the first character in the set, with false the first one outside it.
// A start at or past the size gives npos.
unsigned int model_scan_forward(const std::string& s, unsigned int from, const std::string& set, bool member) {
  for (size_t p = from; p < s.size(); ++p)
    if (in_set(set, s[p]) == member) return unsigned(p);
  return npos;
}

unsigned int model_scan_backward(const std::string& s, unsigned int pos, const std::string& set, bool member) {
  unsigned int start = back_start(s, pos);
  if (start > s.size()) return npos;
  // The byte is read through at() because an empty text with start 0 examines its terminator. A
  // backward search for a zero byte then answers 0, and so does one for a byte outside a set that
  // has no zero.
  for (unsigned int p = start + 1; p-- > 0;)
    if (in_set(set, at(s, p)) == member) return p;
  return npos;
}

const char* check_text(const string& t, const text_model& m) {
  // The size is compared first, so memcmp reads no more than the container says it holds.
  if (t.size() != m.s.size() || memcmp(t.first, m.s.data(), m.s.size()) != 0) return "characters differ from the model";
  if (*t.last != '\0') return "no terminator after the last character";
  if (t.capacity() != m.capacity) return "the block is not the one the growth rule gives";
  if (t.c_str() != t.first) return "c_str is not the first character";
  return nullptr;
}

// One operation on strings t[a] (changed) and t[b] (a source), or a search.
const char* string_step(reader& in, string* t, text_model* m, int step) {
  // The operation, the target and a run of bytes are read before the switch, whether or not the
  // chosen case uses the run. The size kept here is the one before the change; the cases compute
  // their positions from it.
  const unsigned int op = in.byte() % 48;
  const int a = in.byte() & 1, b = 1 - a;
  string& s = t[a];
  text_model& ms = m[a];
  const std::string& other = m[b].s;
  const std::string run = in.bytes();
  // The pointer-only forms stop at the first zero, while the counted and range forms must take the
  // whole run. Keeping both texts lets the model tell them apart.
  const std::string zero_terminated(run.c_str());  // what strlen sees
  const size_t size = ms.s.size();

  switch (op) {
    case 0: {  // constructions, each form
      unsigned int form = in.byte() % 7;
      unsigned int p = in.pos(other.size()), n = in.count();
      std::string content;
      switch (form) {
        case 0: {
          // The new string is swapped into place, so the checks after the switch see the block the
          // constructor chose and not one left from earlier steps.
          string made;
          s.swap(made);
          content.clear();
          ms.capacity = 7;
          break;
        }
        case 1: {
          string made(t[b]);
          s.swap(made);
          content = other;
          break;
        }
        case 2: {
          string made(t[b], p, n);
          s.swap(made);
          content = other.substr(p, rest(p, n, other.size()));
          break;
        }
        case 3: {
          string made(run.data(), unsigned(run.size()));
          s.swap(made);
          content = run;
          break;
        }
        case 4: {
          string made(run.c_str());
          s.swap(made);
          content = zero_terminated;
          break;
        }
        case 5: {
          string made(run.data(), run.data() + run.size());
          s.swap(made);
          content = run;
          break;
        }
        default: {
          // For the fill constructor npos would be a real count of about four billion characters,
          // so 3 stands in for it.
          unsigned int k = n == npos ? 3 : n;
          char ch = char(in.byte());
          string made(k, ch);
          s.swap(made);
          content.assign(k, ch);
        }
      }
      ms.s = content;
      // Construction from content is expected to allocate exactly: 3 characters give capacity 3,
      // without the minimum of 8 that applies when a string grows.
      if (form != 0) ms.capacity = unsigned(content.size());
      break;
    }
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14: {  // assign (1-6) and append (9-14), the same forms in the same order
      // Operations 9 to 14 leave the same remainder by 8 as 1 to 6, so 4 and 12 both use the
      // zero-terminated form and differ only in this flag.
      const bool append = op > 8;
      auto apply = [&](const auto&... args) {
        if (append) s.append(args...);
        else s.assign(args...);
      };
      std::string source;
      switch (op % 8) {
        case 1: apply(t[b]); source = other; break;
        case 2: {
          unsigned int p = in.pos(other.size()), n = in.count();
          apply(t[b], p, n);
          source = other.substr(p, rest(p, n, other.size()));
          break;
        }
        case 3: apply(run.data(), unsigned(run.size())); source = run; break;
        case 4: apply(run.c_str()); source = zero_terminated; break;
        case 5: {
          unsigned int n = in.byte() % 24;
          char ch = char(in.byte());
          apply(n, ch);
          source.assign(n, ch);
          break;
        }
        default: apply(run.data(), run.data() + run.size()); source = run;
      }
      if (append) ms.s += source;
      else ms.s = source;
      // The growth rule is applied once, to the final length: 5 characters plus 10 must give one
      // step to 15, not a series of smaller ones.
      grow(ms, ms.s.size());
      break;
    }
    case 7: {  // assigning a string to itself, by both forms
      const string& itself = s;
      // The model is not touched, so the final check requires the characters and the block to come
      // through both assignments unchanged.
      s.assign(itself);
      s = itself;
      break;
    }
    case 8: {
      s = run.c_str();
      ms.s = zero_terminated;
      grow(ms, ms.s.size());
      break;
    }
    case 15:
    case 16: {  // one character at a time, as text built a byte at a time
      unsigned int n = 1 + in.byte() % 12;
      for (unsigned int i = 0; i < n; ++i) {
        char ch = char(in.byte());
        s.push_back(ch);
        ms.s.push_back(ch);
        grow(ms, ms.s.size());
        // Checking after each character catches a wrong block in between that a later growth would
        // hide. From the default capacity 7 the expected capacities are 7 up to the seventh
        // character, then 8, 9, 10 and so on.
        if (const char* f = check_text(s, ms)) return failed(f, step, op);
      }
      break;
    }
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: {  // insert, by position (17-21) and by address (22-23)
      // The position may equal the size, which makes the insertion an append.
      unsigned int p = in.pos(size);
      std::string source;
      switch (op) {
        case 17: s.insert(p, t[b]); source = other; break;
        case 18: {
          unsigned int sp = in.pos(other.size()), n = in.count();
          s.insert(p, t[b], sp, n);
          source = other.substr(sp, rest(sp, n, other.size()));
          break;
        }
        case 19: s.insert(p, run.data(), unsigned(run.size())); source = run; break;
        case 20: s.insert(p, run.c_str()); source = zero_terminated; break;
        // The address is formed from the current block just before the call; the insertion may
        // replace that block, so the address must not be used again afterwards.
        case 22: s.insert(s.first + p, run.data(), run.data() + run.size()); source = run; break;
        case 21:
        case 23: {
          unsigned int n = in.byte() % 24;
          char ch = char(in.byte());
          if (op == 21) s.insert(p, n, ch);
          else s.insert(s.first + p, n, ch);
          source.assign(n, ch);
          break;
        }
      }
      ms.s.insert(p, source);
      grow(ms, ms.s.size());
      break;
    }
    case 24: {
      unsigned int p = in.pos(size), n = in.count();
      // The container gets the raw count, npos included, and must clamp it itself. The model's
      // capacity stays as it is, since erasing keeps the block.
      s.erase(p, n);
      ms.s.erase(p, rest(p, n, size));
      break;
    }
    case 25: {
      // An empty string has no character to erase, and the remainder below would divide by zero.
      if (size == 0) break;
      unsigned int p = in.byte() % size;
      s.erase(s.first + p);
      ms.s.erase(p, 1);
      break;
    }
    case 26: {
      // The second offset is drawn from what is left after the first, so the range is ordered and
      // ends no later than the size.
      unsigned int p = in.pos(size), q = p + in.pos(size - p);
      s.erase(s.first + p, s.first + q);
      ms.s.erase(p, q - p);
      break;
    }
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36: {  // replace, by position (27-31) and by address (32-36)
      unsigned int p = in.pos(size), n = in.count();
      // The positional forms get the raw count and the address forms this clamped one, so both
      // remove the same characters. With size 10, p = 7 and n = npos, three characters go, and the
      // address range is offsets 7 to 10.
      unsigned int m_count = rest(p, n, size);
      char* from = s.first + p;
      char* to = from + m_count;
      // These arguments are read for all ten forms, even those that ignore them, so the form alone
      // does not change how much input the step uses.
      unsigned int sp = in.pos(other.size()), sn = in.count();
      unsigned int fill = in.byte() % 24;
      char ch = char(in.byte());
      std::string source;
      switch (op) {
        case 27: s.replace(p, n, t[b]); source = other; break;
        case 28: s.replace(p, n, t[b], sp, sn); source = other.substr(sp, rest(sp, sn, other.size())); break;
        case 29: s.replace(p, n, run.data(), unsigned(run.size())); source = run; break;
        case 30: s.replace(p, n, run.c_str()); source = zero_terminated; break;
        case 31: s.replace(p, n, fill, ch); source.assign(fill, ch); break;
        case 32: s.replace(from, to, t[b]); source = other; break;
        case 33: s.replace(from, to, run.data(), unsigned(run.size())); source = run; break;
        case 34: s.replace(from, to, run.c_str()); source = zero_terminated; break;
        case 35: s.replace(from, to, fill, ch); source.assign(fill, ch); break;
        default: s.replace(from, to, run.data(), run.data() + run.size()); source = run;
      }
      ms.s.replace(p, m_count, source);
      // Only the resulting length counts: replacing 3 of 10 characters by 5 gives 12, which moves
      // a capacity of 10 to 12 and leaves one of 20 alone.
      grow(ms, ms.s.size());
      break;
    }
    case 37: {
      unsigned int n = in.byte() % 40;
      char ch = char(in.byte());
      s.resize(n, ch);
      ms.s.resize(n, ch);
      // Shrinking falls through the rule without effect, so a shorter length must keep the old
      // block.
      grow(ms, n);
      break;
    }
    case 38: {
      unsigned int n = in.byte() % 40;
      // Reserving must leave the characters alone. A request for 4 raises a capacity of 3 to 8,
      // since the minimum applies here too, but does nothing to a capacity of 7.
      s.reserve(n);
      grow(ms, n);
      break;
    }
    case 39: {
      t[0].swap(t[1]);
      // The capacities move with the contents, because the swap is expected to exchange the blocks
      // themselves.
      std::swap(m[0], m[1]);
      break;
    }
    case 40: {  // copy and substr
      unsigned int p = in.pos(size), n = in.count();
      // Room for all the rest from p (n may be npos) and one guard byte.
      std::vector<char> dst(size - p + 1, '#');
      unsigned int k = s.copy(dst.data(), n, p);
      std::string want = ms.s.substr(p, rest(p, n, size));
      // The count is checked first, so the later reads stay inside the buffer. The guard byte must
      // still be there, which shows that copy wrote no terminator after the characters.
      if (k != want.size() || memcmp(dst.data(), want.data(), k) != 0 || dst[k] != '#')
        return failed("copy differs from the model", step, op);
      string sub = s.substr(p, n);
      if (sub.size() != want.size() || memcmp(sub.first, want.data(), k) != 0 || *sub.last != '\0')
        return failed("substr differs from the model", step, op);
      break;
    }
    case 41: {  // compare, each form
      unsigned int p = in.pos(size), n = in.count(), sp = in.pos(other.size()), sn = in.count();
      const std::string mine = ms.s.substr(p, rest(p, n, size));
      const std::string theirs = other.substr(sp, rest(sp, sn, other.size()));
      // An empty run reads no byte here; otherwise the cut can be anything from 0 to the whole
      // run.
      const size_t cut = run.size() ? in.byte() % (run.size() + 1) : 0;
      // The model applies the zero rule per form: the pointer-only forms compare against the text
      // up to its first zero, and the counted form takes embedded zeros as ordinary bytes.
      const struct {
        int got, want;
      } c[] = {
          {s.compare(t[b]), compare_runs(ms.s.data(), size, other.data(), other.size())},
          {s.compare(p, n, t[b]), compare_runs(mine.data(), mine.size(), other.data(), other.size())},
          {s.compare(p, n, t[b], sp, sn), compare_runs(mine.data(), mine.size(), theirs.data(), theirs.size())},
          {s.compare(run.c_str()), compare_runs(ms.s.data(), size, zero_terminated.data(), zero_terminated.size())},
          {s.compare(p, n, run.c_str()),
           compare_runs(mine.data(), mine.size(), zero_terminated.data(), zero_terminated.size())},
          {s.compare(p, n, run.data(), unsigned(cut)), compare_runs(mine.data(), mine.size(), run.data(), cut)},
      };
      for (const auto& e : c)
        if (e.got != e.want) return failed("compare differs from the model", step, op);
      if ((s == t[b]) != (ms.s == other)) return failed("== differs from the model", step, op);
      break;
    }
    case 42:
    case 43: {  // find and rfind
      // Half the patterns are cut from the text itself, up to 3 characters long, because random
      // runs would seldom be found.
      const std::string pattern = in.byte() & 1 ? run : ms.s.substr(in.pos(size), in.byte() % 4);
      const string pattern_text(pattern.data(), unsigned(pattern.size()));
      // The first position stays within the text for the two zero-terminated searches, whose model
      // adds it to a pointer. The other may lie past the end, for the forms that have to cope with
      // that.
      unsigned int p = in.pos(size), any = in.start(size);
      unsigned int cut = unsigned(pattern.size() ? in.byte() % (pattern.size() + 1) : 0);
      // The character comes from the text about half the time, and only when there is one to take,
      // so that the single-character searches also get hits.
      char ch = in.byte() & 1 && size ? ms.s[in.byte() % size] : char(in.byte());
      const struct {
        unsigned int got, want;
      } c[] = {
          {s.find(pattern_text, p), model_find_zero_terminated(ms.s, p, pattern.c_str())},
          {s.find(pattern.c_str(), p), model_find_zero_terminated(ms.s, p, pattern.c_str())},
          {s.find(pattern.data(), any, cut), model_find_counted(ms.s, any, pattern.data(), cut)},
          {s.find(ch, any), any >= size ? npos : model_scan_forward(ms.s, any, std::string(1, ch), true)},
          {s.rfind(pattern_text, any), model_rfind(ms.s, any, pattern.data(), pattern.size())},
          {s.rfind(pattern.c_str(), any), model_rfind(ms.s, any, pattern.c_str(), strlen(pattern.c_str()))},
          {s.rfind(pattern.data(), any, cut), model_rfind(ms.s, any, pattern.data(), cut)},
          {s.rfind(ch, any), model_scan_backward(ms.s, any, std::string(1, ch), true)},
      };
      for (const auto& e : c)
        if (e.got != e.want) return failed("a search differs from the model", step, op);
      break;
    }
    case 44:
    case 45:
    case 46:
    case 47: {  // the set searches, each form
      // As with the patterns, some sets are taken from the text, here at most 2 characters, so
      // that both members and non-members turn up.
      const std::string set = in.byte() & 1 ? run : ms.s.substr(in.pos(size), in.byte() % 3);
      const string set_text(set.data(), unsigned(set.size()));
      const std::string set_zero(set.c_str());
      unsigned int any = in.start(size);
      unsigned int cut = unsigned(set.size() ? in.byte() % (set.size() + 1) : 0);
      const std::string set_cut = set.substr(0, cut);
      char ch = char(in.byte());
      const std::string one(1, ch);
      // find_first_of clamps its start to the last character.
      unsigned int first_of_start = back_start(ms.s, any);
      // With 5 characters and a start of 9 the clamped search still tries position 4. The
      // single-character form in the table is modelled without the clamp and gives npos for the
      // same start. An empty text gives npos in both.
      auto first_of = [&](const std::string& st) {
        return first_of_start >= size ? npos : model_scan_forward(ms.s, first_of_start, st, true);
      };
      // No clamp applies here: a start at or past the size finds nothing, even if the last
      // character is outside the set.
      auto first_not_of = [&](const std::string& st) {
        return any >= size ? npos : model_scan_forward(ms.s, any, st, false);
      };
      const struct {
        unsigned int got, want;
      } c[] = {
          {s.find_first_of(set_text, any), first_of(set)},
          {s.find_first_of(set.c_str(), any), first_of(set_zero)},
          {s.find_first_of(set.data(), any, cut), first_of(set_cut)},
          {s.find_first_of(ch, any), any >= size ? npos : model_scan_forward(ms.s, any, one, true)},
          {s.find_last_of(set_text, any), model_scan_backward(ms.s, any, set, true)},
          {s.find_last_of(set.c_str(), any), model_scan_backward(ms.s, any, set_zero, true)},
          {s.find_last_of(set.data(), any, cut), model_scan_backward(ms.s, any, set_cut, true)},
          {s.find_last_of(ch, any), model_scan_backward(ms.s, any, one, true)},
          {s.find_first_not_of(set_text, any), first_not_of(set)},
          {s.find_first_not_of(set.c_str(), any), first_not_of(set_zero)},
          {s.find_first_not_of(set.data(), any, cut), first_not_of(set_cut)},
          {s.find_first_not_of(ch, any), first_not_of(one)},
          {s.find_last_not_of(set_text, any), model_scan_backward(ms.s, any, set, false)},
          {s.find_last_not_of(set.c_str(), any), model_scan_backward(ms.s, any, set_zero, false)},
          {s.find_last_not_of(set.data(), any, cut), model_scan_backward(ms.s, any, set_cut, false)},
          {s.find_last_not_of(ch, any), model_scan_backward(ms.s, any, one, false)},
      };
      for (const auto& e : c)
        if (e.got != e.want) return failed("a set search differs from the model", step, op);
      break;
    }
    default:
      break;
  }
  // Both strings are checked, so a step that damages its source is caught as well as one that gets
  // its target wrong.
  for (int x = 0; x < 2; ++x)
    if (const char* f = check_text(t[x], m[x])) return failed(f, step, op);
  return nullptr;
}

// ---- vector ----

// Element conversions between each instance and its model's element.
unsigned int element_of(reader& in, unsigned int*) { return in.byte() << 8 | in.byte(); }
// The unnamed pointer only selects the overload by its type; callers pass null and it is not read.
unsigned char element_of(reader& in, unsigned char*) { return static_cast<unsigned char>(in.byte()); }
std::string element_of(reader& in, string*) { return in.bytes(); }

unsigned int to_element(unsigned int v, unsigned int*) { return v; }
unsigned char to_element(unsigned char v, unsigned char*) { return v; }
// Built with an explicit length, so zero bytes inside the element survive the conversion.
string to_element(const std::string& v, string*) { return string(v.data(), unsigned(v.size())); }

bool same(unsigned int a, unsigned int b) { return a == b; }
bool same(unsigned char a, unsigned char b) { return a == b; }
// Equal sizes are required before the bytes are compared, and the terminator must be in place too,
// so an element damaged while being moved is noticed.
bool same(const string& a, const std::string& b) {
  return a.size() == b.size() && memcmp(a.first, b.data(), b.size()) == 0 && *a.last == '\0';
}

template <class T, class M>
struct array_model {
  std::vector<M> e;
  // Zero means no block at all, which differs from a cleared vector that still owns one.
  unsigned int capacity = 0;
};

template <class T, class M>
void grow(array_model<T, M>& m, size_t n) {
  // The first element takes a vector from 0 to 8, and a ninth takes it to exactly 9, with no
  // doubling.
  if (n > m.capacity) m.capacity = n < 8 ? 8 : unsigned(n);
}

template <class T, class M>
const char* check_array(const vector<T>& v, const array_model<T, M>& m) {
  // The count must agree before the loop, which indexes the container by the model's size.
  if (v.size() != m.e.size()) return "element count differs from the model";
  for (size_t i = 0; i < m.e.size(); ++i)
    if (!same(v.first[i], m.e[i])) return "an element differs from the model";
  if (v.capacity() != m.capacity) return "the block is not the one the growth rule gives";
  if ((v.first == nullptr) != (m.capacity == 0)) return "a vector without elements ever owns a block, or one with none";
  return nullptr;
}

// Puts the converted elements in storage of their own, so a range insert or assign gets its source
// from outside the vector being changed.
template <class T, class M>
std::vector<T> outside(const std::vector<M>& e) {
  std::vector<T> out;
  for (const M& x : e) out.push_back(to_element(x, static_cast<T*>(nullptr)));
  return out;
}

// Operations common to every instance on v[a] (changed) and v[b].
template <class T, class M>
const char* array_step(reader& in, vector<T>* v, array_model<T, M>* m, int step) {
  const unsigned int op = in.byte() % 16;
  const int a = in.byte() & 1, b = 1 - a;
  vector<T>& x = v[a];
  array_model<T, M>& mx = m[a];
  const size_t size = mx.e.size();
  // Typed null that picks the to_element overload for this instance.
  T* const none = nullptr;

  switch (op) {
    case 0:
    case 1: {  // push_back, one element at a time
      unsigned int n = 1 + in.byte() % 12;
      for (unsigned int i = 0; i < n; ++i) {
        M e = element_of(in, static_cast<T*>(nullptr));
        x.push_back(to_element(e, none));
        // Growth is expected only when the block is full: at 8 of 8 the capacity becomes 9, at 5
        // of 8 it stays.
        if (mx.e.size() == mx.capacity) grow(mx, mx.e.size() + 1);
        mx.e.push_back(e);
        if (const char* f = check_array(x, mx)) return failed(f, step, op);
      }
      break;
    }
    case 2: {  // push_back of one of its own elements
      if (size == 0) break;
      unsigned int i = in.byte() % size;
      // The pushed element lives in the vector itself. When the block is full it gets replaced
      // during the call, so the value has to survive the loss of its old place.
      x.push_back(x.first[i]);
      if (size == mx.capacity) grow(mx, size + 1);
      mx.e.push_back(M(mx.e[i]));
      break;
    }
    case 3: {  // insert of a range from elsewhere
      unsigned int p = in.pos(size);
      std::vector<M> add;
      for (unsigned int n = in.byte() % 12; n > 0; --n) add.push_back(element_of(in, static_cast<T*>(nullptr)));
      std::vector<T> items = outside<T, M>(add);
      T* got = x.insert(x.first + p, items.data(), items.data() + items.size());
      // The start is read again after the call because the insertion may have moved the elements.
      // An empty range must also give back the position.
      if (got != x.first + p) return failed("insert returned another address", step, op);
      if (!add.empty()) grow(mx, size + add.size());
      mx.e.insert(mx.e.begin() + p, add.begin(), add.end());
      break;
    }
    case 4: {  // insert of a range of its own
      unsigned int p = in.pos(size), from = in.pos(size), to = from + in.pos(size - from);
      // The source range may lie across the insertion point. With 1, 2, 3, 4, inserting offsets 1
      // to 3 at offset 2 must give 1, 2, 2, 3, 3, 4, as if the range had been copied first.
      x.insert(x.first + p, x.first + from, x.first + to);
      // The model copies the range beforehand, since std::vector does not allow inserting a range
      // of its own elements.
      std::vector<M> add(mx.e.begin() + from, mx.e.begin() + to);
      if (!add.empty()) grow(mx, size + add.size());
      mx.e.insert(mx.e.begin() + p, add.begin(), add.end());
      break;
    }
    case 5: {  // assign of a range from elsewhere
      std::vector<M> add;
      for (unsigned int n = in.byte() % 12; n > 0; --n) add.push_back(element_of(in, static_cast<T*>(nullptr)));
      std::vector<T> items = outside<T, M>(add);
      x.assign(items.data(), items.data() + items.size());
      // A shorter content keeps the larger block; only a count above the present capacity replaces
      // it.
      grow(mx, add.size());
      mx.e = add;
      break;
    }
    case 6: {  // assign of a range of its own
      unsigned int from = in.pos(size), to = from + in.pos(size - from);
      // The kept part moves down over its own source. It cannot be longer than the old content, so
      // the model expects no growth.
      x.assign(x.first + from, x.first + to);
      mx.e = std::vector<M>(mx.e.begin() + from, mx.e.begin() + to);
      break;
    }
    case 7: {
      unsigned int from = in.pos(size), to = from + in.pos(size - from);
      T* got = x.erase(x.first + from, x.first + to);
      // Erasing must stay in the same block and return the place where the following elements now
      // start, even for an empty range.
      if (got != x.first + from) return failed("erase returned another address", step, op);
      mx.e.erase(mx.e.begin() + from, mx.e.begin() + to);
      break;
    }
    case 8: {  // copy construction
      vector<T> made(v[b]);
      x.swap(made);
      mx.e = m[b].e;
      // The copy's block follows from the source's element count, not its capacity: 3 elements in
      // a block of 20 give 8, and an empty source gives no block.
      mx.capacity = m[b].e.empty() ? 0 : m[b].e.size() < 8 ? 8 : unsigned(m[b].e.size());
      break;
    }
    case 9: {  // assignment, from the other and from itself
      x = v[b];
      // Assignment reuses the target's block when the elements fit, where copy construction picks
      // a new size. The self-assignment after it must change nothing.
      grow(mx, m[b].e.size());
      mx.e = m[b].e;
      const vector<T>& itself = x;
      x = itself;
      break;
    }
    case 10: {
      unsigned int n = in.byte() % 24;
      // Elements added here must equal value-initialised ones, zero or an empty string, because
      // that is what the model's resize adds.
      x.resize(n);
      if (n > size) grow(mx, n);
      mx.e.resize(n);
      break;
    }
    case 11: {
      unsigned int n = in.byte() % 24;
      x.reserve(n);
      if (n > mx.capacity) grow(mx, n);
      break;
    }
    case 12: {
      // The model keeps its capacity, so clearing must hold on to the block.
      x.clear();
      mx.e.clear();
      break;
    }
    case 13: {
      v[0].swap(v[1]);
      std::swap(m[0], m[1]);
      break;
    }
    case 14: {
      if ((v[0] == v[1]) != (m[0].e == m[1].e)) return failed("== differs from the model", step, op);
      // The two operators give opposite answers when they are right, so equal results mean that
      // one of them is wrong.
      if ((v[0] != v[1]) == (v[0] == v[1])) return failed("!= is not the negation of ==", step, op);
      break;
    }
    default: {  // back to a vector without a block
      vector<T> made;
      // The swap hands the old block to the local vector, which takes it away at the end of the
      // case and leaves x with a null start and capacity 0.
      x.swap(made);
      mx.e.clear();
      mx.capacity = 0;
    }
  }
  for (int y = 0; y < 2; ++y)
    if (const char* f = check_array(v[y], m[y])) return failed(f, step, op);
  return nullptr;
}

// The byte vector's own operations: insert of n copies, resize with a value,
// the constructions from a range and with a count.
const char* bytes_step(reader& in, vector<unsigned char>* v, array_model<unsigned char, unsigned char>* m, int step) {
  const unsigned int op = in.byte() % 4;
  const int a = in.byte() & 1;
  vector<unsigned char>& x = v[a];
  array_model<unsigned char, unsigned char>& mx = m[a];
  const size_t size = mx.e.size();
  switch (op) {
    case 0: {
      unsigned int p = in.pos(size), n = in.byte() % 24;
      // The value may be one of the vector's own bytes.
      const bool own = size && in.byte() & 1;
      unsigned char value = own ? mx.e[in.byte() % size] : static_cast<unsigned char>(in.byte());
      const unsigned char* source = &value;
      // Points the source at the first byte inside the vector with this value. The insertion may
      // shift that byte or replace its block while copying from it, and all n copies must still
      // have the original value.
      if (own) source = std::find(x.first, x.last, value);
      unsigned char* got = x.insert(x.first + p, n, *source);
      if (got != x.first + p) return failed("insert of copies returned another address", step, op);
      if (n) grow(mx, size + n);
      mx.e.insert(mx.e.begin() + p, n, value);
      break;
    }
    case 1: {
      unsigned int n = in.byte() % 40;
      unsigned char value = static_cast<unsigned char>(in.byte());
      x.resize(n, value);
      // Only a longer length can need a new block; cutting the vector short keeps the old one.
      if (n > size) grow(mx, n);
      mx.e.resize(n, value);
      break;
    }
    case 2: {
      std::string run = in.bytes();
      const unsigned char* from = reinterpret_cast<const unsigned char*>(run.data());
      vector<unsigned char> made(from, from + run.size());
      x.swap(made);
      mx.e.assign(run.begin(), run.end());
      // Vectors built from a range have the minimum of 8, unlike strings: 3 bytes give 8, 15 give
      // 15 and none give no block.
      mx.capacity = run.empty() ? 0 : run.size() < 8 ? 8 : unsigned(run.size());
      break;
    }
    default: {
      unsigned int n = in.byte() % 24;
      vector<unsigned char> made(n);
      x.swap(made);
      // The counted constructor must fill its elements with zeros.
      mx.e.assign(n, 0);
      mx.capacity = n == 0 ? 0 : n < 8 ? 8 : n;
    }
  }
  for (int y = 0; y < 2; ++y)
    if (const char* f = check_array(v[y], m[y])) return failed(f, step, op);
  return nullptr;
}

}  // namespace

// Returns null when all steps agree with the models, otherwise the message in the shared buffer,
// which stays readable until the next failure.
const char* check_containers(const unsigned char* data, size_t size) {
  reader in = {{data, size, 0}};
  string texts[2];
  // Capacity 7 matches a default-constructed string, while the vector models start at 0, without a
  // block.
  text_model text_models[2] = {{std::string(), 7}, {std::string(), 7}};
  vector<unsigned int> words[2];
  array_model<unsigned int, unsigned int> word_models[2];
  vector<string> strings[2];
  array_model<string, std::string> string_models[2];
  vector<unsigned char> bytes[2];
  array_model<unsigned char, unsigned char> byte_models[2];

  // The end of the input is tested between steps only. A step that has begun runs to its end, with
  // zeros for the bytes that are not there.
  for (int step = 0; step < max_steps && !in.done(); ++step) {
    const char* f = nullptr;
    // The byte vectors take two of the five choices, and both work on the same pair and models, so
    // their special operations mix with the common ones.
    switch (in.byte() % 5) {
      case 0: f = string_step(in, texts, text_models, step); break;
      case 1: f = array_step(in, words, word_models, step); break;
      case 2: f = array_step(in, strings, string_models, step); break;
      case 3: f = array_step(in, bytes, byte_models, step); break;
      default: f = bytes_step(in, bytes, byte_models, step);
    }
    // Stops at the first difference, since later steps would start from a container that no longer
    // matches its model.
    if (f) return f;
  }
  return nullptr;
}

}  // namespace zm_fuzz
