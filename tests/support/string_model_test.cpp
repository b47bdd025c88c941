// Random operation sequences on two strings, checked step by step against a
// model built on std::string that also tracks the expected capacity under the
// exact-growth rule. Sources are drawn from a scratch buffer, from the other
// string and from the string being changed itself.
//
// Bytes come from {a, b, c, 0}: below 0x80, so signed and unsigned byte order
// agree, with zero bytes inside. Searches are checked only where this string
// and std::string agree; the places where they differ have their own tables
// in string_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/string.h"

namespace {

const unsigned int npos = string::npos;

struct Model {
  std::string text;
  unsigned int cap;
};

// Exact growth, 8-character minimum, never shrinking.
void Settle(Model& m, unsigned int need) {
  // A need that fits changes nothing: need 5 with cap 7 stays 7. Need 3 with cap 0 gives 8, and
  // need 9 with cap 8 gives exactly 9, not a doubled size.
  if (need > m.cap) m.cap = std::max(need, 8u);
}

// Looks only at the final length of an operation, so a string that grows for a longer intermediate
// result fails the capacity check.
void Settle(Model& m) { Settle(m, static_cast<unsigned int>(m.text.size())); }

// The pointer checks come first because the later lines read through s.first and s.last; last must
// stay below limit to leave room for the terminator. A failed ASSERT returns from this helper
// only, so the caller has to ask HasFailure itself.
void ExpectMatches(const string& s, const Model& m) {
  ASSERT_NE(s.first, nullptr);
  ASSERT_LE(s.first, s.last);
  ASSERT_LT(s.last, s.limit);
  EXPECT_EQ(*s.last, '\0');
  EXPECT_EQ(std::string(s.first, s.size()), m.text);
  EXPECT_EQ(s.capacity(), m.cap);
}

// std::string::compare promises only the sign of its result, while this string is expected to
// return exactly -1, 0 or 1. Sign(5) is 1 - 0 = 1 and Sign(-3) is 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// A std::string search result in this string's 32-bit terms.
unsigned int At(size_t found) {
  return found == std::string::npos ? npos : static_cast<unsigned int>(found);
}

// The choices of a run come from this one engine, so a seed replays the same sequence with the
// same standard library. Adding, dropping or reordering a draw changes the choices after it for
// that seed.
class Random {
 public:
  explicit Random(unsigned int seed) : engine_(seed) {}

  // n must be at least 1: with 0, n - 1 wraps to the largest unsigned value and the draw covers
  // the whole range. Callers pass a constant, add to a size, or rule out the empty string first.
  unsigned int Below(unsigned int n) {  // [0, n)
    return std::uniform_int_distribution<unsigned int>(0, n - 1)(engine_);
  }
  bool OneIn(unsigned int n) { return Below(n) == 0; }
  // A position within a run of n characters, ends included.
  unsigned int Pos(size_t n) { return Below(static_cast<unsigned int>(n) + 1); }
  // A count that may reach past the end, or npos.
  unsigned int Count(size_t n) {
    // With n = 5 the draw gives 0 to 7, so 6 and 7 exceed the whole length, and a smaller count
    // can also overrun when it is applied from a later position.
    return OneIn(6) ? npos : Below(static_cast<unsigned int>(n) + 3);
  }
  // A start for the searches that check or clamp it themselves.
  unsigned int Start(size_t n) {
    if (OneIn(8)) return npos;
    return Below(static_cast<unsigned int>(n) + 3);
  }
  char Byte(bool zeros) {
    // Repeats set the weights: of six entries a and b have two each, c and zero one each. The zero
    // must stay last, since leaving it out works by drawing below 5.
    static const char kBytes[] = {'a', 'a', 'b', 'b', 'c', '\0'};
    return kBytes[Below(zeros ? 6 : 5)];
  }
  std::string Text(bool zeros, unsigned int max_length = 6) {
    std::string t(Below(max_length + 1), 'a');
    for (char& c : t) c = Byte(zeros);
    return t;
  }

 private:
  std::mt19937 engine_;
};

// A run of source bytes somewhere in memory and what it held before the
// operation, which may overwrite it.
struct Source {
  // Points into a live string's block. The operation under test may move or overwrite that block,
  // so nothing reads ptr for the expected result afterwards.
  const char* ptr;
  unsigned int n;
  std::string model;
};

class StringModelTest : public ::testing::Test {
 protected:
  void Run(unsigned int seed, int steps);

  // Picks where a source comes from: a scratch buffer, the other string or
  // the target itself.
  const string& PickString(Random& r, string& target, string& other) {
    switch (r.Below(3)) {
      case 0: {
        // Several scratch strings, so two sources picked for one step do not
        // overwrite each other.
        string& scratch = scratch_[next_scratch_++ % 4];
        std::string t = r.Text(true);
        scratch.assign(t.data(), static_cast<unsigned int>(t.size()));
        return scratch;
      }
      case 1:
        return other;
      default:
        return target;
    }
  }

  // A counted run of bytes inside a string picked as above.
  Source PickBytes(Random& r, string& target, string& other) {
    const string& s = PickString(r, target, other);
    // The offset may equal the size, which leaves an empty run on the terminator. With 5
    // characters and offset 3, the count is 0 to 2, so a run never leaves the string.
    unsigned int off = r.Pos(s.size());
    unsigned int n = r.Pos(s.size() - off);
    return Source{s.first + off, n, std::string(s.first + off, n)};
  }

  // Zero-terminated text inside a string picked as above.
  Source PickText(Random& r, string& target, string& other) {
    const string& s = PickString(r, target, other);
    // strlen stops at the first zero, inner or final. In a, b, 0, c a start at 0 yields "ab", a
    // start at 2 yields empty text and a start at 3 yields "c".
    const char* p = s.first + r.Pos(s.size());
    return Source{p, static_cast<unsigned int>(strlen(p)), std::string(p)};
  }

  string scratch_[4];
  unsigned int next_scratch_ = 0;
};

void StringModelTest::Run(unsigned int seed, int steps) {
  Random r(seed);
  string strings[2];
  Model models[2] = {{"", 7}, {"", 7}};

  for (int step = 0; step < steps; ++step) {
    unsigned int which = r.Below(2);
    string& s = strings[which];
    string& other = strings[1 - which];
    Model& m = models[which];
    std::string& t = m.text;
    unsigned int op = r.Below(49);
    if (t.size() > 48) op = 24;  // keep self-appends from doubling forever
    SCOPED_TRACE(::testing::Message()
                 << "seed " << seed << " step " << step << " op " << op
                 << " on string " << which << " holding \""
                 << std::string(s.first, s.size()) << "\"");

    switch (op) {
      // ---- assign (0-5) and append (8-13): the same forms in the same order ----
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13: {
        const bool append = op >= 8;
        auto apply = [&](const auto&... args) {
          if (append) s.append(args...);
          else s.assign(args...);
        };
        std::string v;  // what the operation writes, copied before it runs
        switch (op % 8) {
          case 0: {
            const string& src = PickString(r, s, other);
            v.assign(src.first, src.size());
            apply(src);
            break;
          }
          case 1: {
            const string& src = PickString(r, s, other);
            std::string whole(src.first, src.size());
            unsigned int pos = r.Pos(whole.size()), n = r.Count(whole.size());
            v = whole.substr(pos, n);
            apply(src, pos, n);
            break;
          }
          case 2: {
            Source src = PickBytes(r, s, other);
            v = src.model;
            apply(src.ptr, src.n);
            break;
          }
          case 3: {
            Source src = PickText(r, s, other);
            v = src.model;
            apply(src.ptr);
            break;
          }
          case 4: {
            unsigned int n = r.Below(12);
            char ch = r.Byte(true);
            v.assign(n, ch);
            apply(n, ch);
            break;
          }
          default: {
            Source src = PickBytes(r, s, other);
            v = src.model;
            apply(src.ptr, src.ptr + src.n);
          }
        }
        if (append) t += v;
        else t = v;
        break;
      }
      // ---- copy assignment ----
      case 6: {
        const string& src = PickString(r, s, other);
        std::string v(src.first, src.size());
        s = src;
        t = v;
        break;
      }
      case 7: {
        Source src = PickText(r, s, other);
        s = src.ptr;
        t = src.model;
        break;
      }
      // ---- push_back ----
      case 14: {
        char ch = r.Byte(true);
        s.push_back(ch);
        t.push_back(ch);
        break;
      }
      // ---- insert ----
      case 15: {
        const string& src = PickString(r, s, other);
        std::string v(src.first, src.size());
        unsigned int pos = r.Pos(t.size());
        s.insert(pos, src);
        t.insert(pos, v);
        break;
      }
      case 16: {
        const string& src = PickString(r, s, other);
        std::string v(src.first, src.size());
        unsigned int pos = r.Pos(t.size());
        unsigned int spos = r.Pos(v.size()), n = r.Count(v.size());
        s.insert(pos, src, spos, n);
        t.insert(pos, v, spos, n);
        break;
      }
      case 17: {
        Source src = PickBytes(r, s, other);
        unsigned int pos = r.Pos(t.size());
        s.insert(pos, src.ptr, src.n);
        t.insert(pos, src.model);
        break;
      }
      case 18: {
        Source src = PickText(r, s, other);
        unsigned int pos = r.Pos(t.size());
        s.insert(pos, src.ptr);
        t.insert(pos, src.model);
        break;
      }
      case 19: {
        unsigned int pos = r.Pos(t.size()), n = r.Below(12);
        char ch = r.Byte(true);
        s.insert(pos, n, ch);
        t.insert(pos, n, ch);
        break;
      }
      case 20: {
        Source src = PickBytes(r, s, other);
        unsigned int pos = r.Pos(t.size());
        s.insert(s.first + pos, src.ptr, src.ptr + src.n);
        t.insert(pos, src.model);
        break;
      }
      case 21: {
        unsigned int pos = r.Pos(t.size()), n = r.Below(12);
        char ch = r.Byte(true);
        s.insert(s.first + pos, n, ch);
        t.insert(pos, n, ch);
        break;
      }
      // ---- erase ----
      case 22: {
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        s.erase(pos, n);
        t.erase(pos, n);
        break;
      }
      case 23: {
        if (t.empty()) continue;
        unsigned int pos = r.Below(static_cast<unsigned int>(t.size()));
        s.erase(s.first + pos);
        t.erase(pos, 1);
        break;
      }
      case 24: {
        unsigned int from = r.Pos(t.size());
        unsigned int to = from + r.Pos(t.size() - from);
        s.erase(s.first + from, s.first + to);
        t.erase(from, to - from);
        break;
      }
      // ---- replace by position ----
      case 25: {
        const string& src = PickString(r, s, other);
        std::string v(src.first, src.size());
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        s.replace(pos, n, src);
        t.replace(pos, n, v);
        break;
      }
      case 26: {
        const string& src = PickString(r, s, other);
        std::string v(src.first, src.size());
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        unsigned int spos = r.Pos(v.size()), sn = r.Count(v.size());
        s.replace(pos, n, src, spos, sn);
        t.replace(pos, n, v, spos, sn);
        break;
      }
      case 27: {
        Source src = PickBytes(r, s, other);
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        s.replace(pos, n, src.ptr, src.n);
        t.replace(pos, n, src.model);
        break;
      }
      case 28: {
        Source src = PickText(r, s, other);
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        s.replace(pos, n, src.ptr);
        t.replace(pos, n, src.model);
        break;
      }
      case 29: {
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        unsigned int count = r.Below(12);
        char ch = r.Byte(true);
        s.replace(pos, n, count, ch);
        t.replace(pos, n, count, ch);
        break;
      }
      // ---- replace by address ----
      case 30:
      case 31:
      case 32:
      case 33:
      case 34: {
        unsigned int from = r.Pos(t.size());
        unsigned int to = from + r.Pos(t.size() - from);
        char* a = s.first + from;
        char* b = s.first + to;
        if (op == 30) {
          const string& src = PickString(r, s, other);
          std::string v(src.first, src.size());
          s.replace(a, b, src);
          t.replace(from, to - from, v);
        } else if (op == 31) {
          Source src = PickBytes(r, s, other);
          s.replace(a, b, src.ptr, src.n);
          t.replace(from, to - from, src.model);
        } else if (op == 32) {
          Source src = PickText(r, s, other);
          s.replace(a, b, src.ptr);
          t.replace(from, to - from, src.model);
        } else if (op == 33) {
          unsigned int count = r.Below(12);
          char ch = r.Byte(true);
          s.replace(a, b, count, ch);
          t.replace(from, to - from, count, ch);
        } else {
          Source src = PickBytes(r, s, other);
          s.replace(a, b, src.ptr, src.ptr + src.n);
          t.replace(from, to - from, src.model);
        }
        break;
      }
      // ---- resize, reserve, swap ----
      case 35: {
        unsigned int n = r.Below(static_cast<unsigned int>(t.size()) + 12);
        char ch = r.Byte(true);
        s.resize(n, ch);
        t.resize(n, ch);
        break;
      }
      case 36: {
        unsigned int n = r.Below(m.cap + 12);
        s.reserve(n);
        Settle(m, n);
        break;
      }
      case 37: {
        s.swap(other);
        std::swap(models[0], models[1]);
        break;
      }
      // ---- operations that leave the string unchanged ----
      case 38: {
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        char got[256], want[256];  // sizes stay below 48 + 48 + 12
        memset(got, '#', sizeof got);
        memset(want, '#', sizeof want);
        EXPECT_EQ(s.copy(got, n, pos), t.copy(want, n, pos));
        EXPECT_EQ(0, memcmp(got, want, sizeof got));
        break;
      }
      case 39: {
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        string sub = s.substr(pos, n);
        std::string want = t.substr(pos, n);
        ExpectMatches(sub, Model{want, static_cast<unsigned int>(want.size())});
        break;
      }
      case 40: {
        const string& src = PickString(r, s, other);
        std::string v(src.first, src.size());
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        unsigned int spos = r.Pos(v.size()), sn = r.Count(v.size());
        EXPECT_EQ(s.compare(src), Sign(t.compare(v)));
        EXPECT_EQ(s.compare(pos, n, src), Sign(t.compare(pos, n, v)));
        EXPECT_EQ(s.compare(pos, n, src, spos, sn),
                  Sign(t.compare(pos, n, v, spos, sn)));
        EXPECT_EQ(s == src, t == v);
        EXPECT_EQ(s != src, t != v);
        break;
      }
      case 41: {
        Source text = PickText(r, s, other);
        Source bytes = PickBytes(r, s, other);
        unsigned int pos = r.Pos(t.size()), n = r.Count(t.size());
        EXPECT_EQ(s.compare(text.ptr), Sign(t.compare(text.model)));
        EXPECT_EQ(s.compare(pos, n, text.ptr),
                  Sign(t.compare(pos, n, text.model)));
        EXPECT_EQ(s.compare(pos, n, bytes.ptr, bytes.n),
                  Sign(t.compare(pos, n, bytes.model)));
        break;
      }
      // ---- searches, where they agree with std::string ----
      case 42: {
        // Zero-terminated patterns: both texts end at their first zero.
        unsigned int pos = r.Pos(t.size());
        Source pattern = PickText(r, s, other);
        const string& spattern = PickString(r, s, other);
        std::string visible = t.substr(0, t.find('\0', pos));
        EXPECT_EQ(s.find(pattern.ptr, pos), At(visible.find(pattern.model, pos)));
        EXPECT_EQ(s.find(spattern, pos),
                  At(visible.find(std::string(spattern.first), pos)));
        break;
      }
      case 43: {
        // Counted patterns without zero bytes, at least one byte long.
        std::string p = r.Text(false, 3);
        if (p.empty()) p = "a";
        unsigned int n = static_cast<unsigned int>(p.size());
        unsigned int pos = r.Start(t.size());
        string sp(p.c_str());
        EXPECT_EQ(s.find(p.c_str(), pos, n), At(t.find(p, pos)));
        EXPECT_EQ(s.rfind(p.c_str(), pos, n), At(t.rfind(p, pos)));
        EXPECT_EQ(s.rfind(p.c_str(), pos), At(t.rfind(p, pos)));
        EXPECT_EQ(s.rfind(sp, pos), At(t.rfind(p, pos)));
        break;
      }
      case 44: {
        char ch = r.Byte(true);
        unsigned int pos = r.Start(t.size());
        EXPECT_EQ(s.find(ch, pos), At(t.find(ch, pos)));
        EXPECT_EQ(s.find_first_of(ch, pos), At(t.find_first_of(ch, pos)));
        EXPECT_EQ(s.find_first_not_of(ch, pos), At(t.find_first_not_of(ch, pos)));
        if (!t.empty()) {  // an empty string examines its terminator
          EXPECT_EQ(s.rfind(ch, pos), At(t.rfind(ch, pos)));
          EXPECT_EQ(s.find_last_of(ch, pos), At(t.find_last_of(ch, pos)));
          EXPECT_EQ(s.find_last_not_of(ch, pos), At(t.find_last_not_of(ch, pos)));
        }
        break;
      }
      case 45:
      case 46:
      case 47: {
        // Sets: counted (zero bytes included), as a string, zero-terminated.
        std::string set = r.Text(true, 3);
        string sset(set.data(), static_cast<unsigned int>(set.size()));
        std::string cset(set.c_str());
        unsigned int n = static_cast<unsigned int>(set.size());
        unsigned int pos = r.Start(t.size());
        // A search called with the set in the form op picks.
        auto in_form = [&](auto search) {
          return [&, search](unsigned int p) {
            if (op == 45) return search(set.data(), p, n);
            if (op == 46) return search(sset, p);
            return search(set.c_str(), p);
          };
        };
        auto first_of = in_form([&](auto... a) { return s.find_first_of(a...); });
        auto first_not_of = in_form([&](auto... a) { return s.find_first_not_of(a...); });
        auto last_of = in_form([&](auto... a) { return s.find_last_of(a...); });
        auto last_not_of = in_form([&](auto... a) { return s.find_last_not_of(a...); });
        const std::string& want_set = op == 47 ? cset : set;
        // find_first_of clamps a start past the end; compare below the end.
        if (pos < t.size()) {
          EXPECT_EQ(first_of(pos), At(t.find_first_of(want_set, pos)));
        }
        EXPECT_EQ(first_not_of(pos), At(t.find_first_not_of(want_set, pos)));
        if (!t.empty()) {
          EXPECT_EQ(last_of(pos), At(t.find_last_of(want_set, pos)));
          EXPECT_EQ(last_not_of(pos), At(t.find_last_not_of(want_set, pos)));
        }
        break;
      }
      // ---- construction: a new string swapped in, with its own block ----
      case 48: {
        Source bytes = PickBytes(r, s, other);
        const string& src = PickString(r, s, other);
        std::string v(src.first, src.size());
        unsigned int pos = r.Pos(v.size()), n = r.Count(v.size());
        unsigned int count = r.Below(12);
        char ch = r.Byte(true);
        unsigned int form = r.Below(7);
        string made = form == 0   ? string()
                      : form == 1 ? string(src)
                      : form == 2 ? string(src, pos, n)
                      : form == 3 ? string(bytes.ptr, bytes.n)
                      : form == 4 ? string(bytes.ptr + 0)
                      : form == 5 ? string(bytes.ptr, bytes.ptr + bytes.n)
                                  : string(count, ch);
        std::string want = form == 0   ? std::string()
                           : form == 1 ? v
                           : form == 2 ? v.substr(pos, n)
                           : form == 3 ? bytes.model
                           : form == 4 ? std::string(bytes.ptr)
                           : form == 5 ? bytes.model
                                       : std::string(count, ch);
        s.swap(made);
        m = Model{want, form == 0 ? 7u : static_cast<unsigned int>(want.size())};
        break;
      }
      default:
        FAIL() << "no operation " << op;
    }
    Settle(m);
    ExpectMatches(strings[0], models[0]);
    ExpectMatches(strings[1], models[1]);
    if (HasFailure()) return;
  }
}

TEST_F(StringModelTest, RandomSequencesMatchTheModel) {
  for (unsigned int seed = 1; seed <= 300; ++seed) {
    Run(seed, 400);
    if (HasFailure()) return;
  }
}

}  // namespace
