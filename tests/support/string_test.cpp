// string: block sizes and growth, signed comparison, the search start rules,
// replace and the other worked examples, zero bytes inside, sources inside
// the string being changed, and blocks that cross to malloc/free users.
// string_model_test.cpp checks everything that agrees with std::string.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "support/string.h"

namespace {

// Bound by reference, as gtest's assertions bind their arguments.
const unsigned int& npos = string::npos;

// Builds from address and size, not c_str, so that content after an inner zero is compared too.
std::string Bytes(const string& s) { return std::string(s.first, s.size()); }

// ---- block sizes ----

struct BlockCase {
  const char* name;
  // A factory, so that the string is built where it is measured. The default row expects 7 and
  // would fail if a copy were made on the way, as a copy of a default string has capacity 0.
  std::function<string()> make;
  std::string content;
  unsigned int capacity;
};

TEST(StringBlockTest, ConstructionTakesTheStatedBlock) {
  const string text("hello");
  const string defaulted;
  const char zeros[] = {'a', '\0', 'b', '\0'};
  // Expected blocks are exact: apart from the default string's spare 7, capacity equals size.
  // Copying takes the length of the content, not the capacity of the source, so a copied default
  // string gets 0. The sub-run at 2 with count 100 is cut to the 3 characters left, and one
  // starting at the size, 5, is empty rather than an error.
  const BlockCase cases[] = {
      {"default", [] { return string(); }, "", 7},
      {"copy of text", [&] { return string(text); }, "hello", 5},
      {"copy of a default string", [&] { return string(defaulted); }, "", 0},
      {"sub-run", [&] { return string(text, 1, 3); }, "ell", 3},
      {"sub-run cut to the rest", [&] { return string(text, 2, 100); }, "llo", 3},
      {"sub-run to the end", [&] { return string(text, 5); }, "", 0},
      {"counted with zero bytes", [&] { return string(zeros, 4u); },
       std::string(zeros, 4), 4},
      {"zero-terminated", [] { return string("abc"); }, "abc", 3},
      {"empty text", [] { return string(""); }, "", 0},
      {"address range", [&] { return string(zeros, zeros + 3); },
       std::string(zeros, 3), 3},
      {"copies of a byte", [] { return string(4u, 'x'); }, "xxxx", 4},
      {"no copies", [] { return string(0u, 'x'); }, "", 0},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    string s = c.make();
    EXPECT_EQ(Bytes(s), c.content);
    EXPECT_EQ(s.capacity(), c.capacity);
    EXPECT_EQ(*s.last, '\0');
    // EXPECT_STREQ stops at the first zero on both sides, so for the rows with inner zeros only
    // the Bytes check covers the rest.
    EXPECT_STREQ(s.c_str(), c.content.c_str());
  }
}

// Each step past the capacity takes a new block of exactly the new size,
// never less than 8 characters.
TEST(StringBlockTest, GrowthIsExactWithAnEightCharacterMinimum) {
  struct Case {
    const char* name;
    string start;
    unsigned int first_growth;  // the capacity after the first new block
  };
  // The first new block holds the larger of the new size and 8. The default string has room for 7
  // and grows with its eighth character; the empty text grows with its first, also to 8; ten
  // characters go to 11.
  Case cases[] = {{"default string", string(), 8}, {"empty text", string(""), 8},
                  {"seven characters", string("abcdefg"), 8},
                  {"ten characters", string("abcdefghij"), 11}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    string& s = c.start;
    unsigned int capacity = s.capacity();
    // Separates the first new block, where the minimum may apply, from later ones, which must
    // match the size exactly: after 8 come 9, 10, 11 and so on, a new block for every character.
    bool grown = false;
    for (int i = 0; i < 20; ++i) {
      const char* block = s.first;
      s.push_back('x');
      if (s.size() <= capacity) {
        EXPECT_EQ(s.first, block) << "a fitting character kept the block";
        EXPECT_EQ(s.capacity(), capacity);
        continue;
      }
      // Expects the new block to be taken while the old one is still held; freeing first could
      // hand the same address back.
      EXPECT_NE(s.first, block);
      EXPECT_EQ(s.capacity(), grown ? s.size() : c.first_growth);
      grown = true;
      capacity = s.capacity();
    }
    EXPECT_EQ(std::string(s.first, s.size()).substr(s.size() - 20),
              std::string(20, 'x'));
  }
}

struct EditCase {
  const char* name;
  std::function<void(string&)> edit;
  std::string result;
};

// Runs each edit on a new string holding `start`, whose block it fills
// exactly, and checks the content and its terminator; then
// more(case, string, the block before the edit) checks what the table is
// about.
template <size_t N, class More>
void expect_edits(const char* start, const EditCase (&cases)[N], More more) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    string s(start);
    // Kept only for comparing addresses. After an edit that grew the string this block has been
    // freed, so more must not read through it.
    const char* block = s.first;
    c.edit(s);
    EXPECT_EQ(Bytes(s), c.result);
    EXPECT_EQ(*s.last, '\0');
    more(c, s, block);
  }
}

TEST(StringBlockTest, ShorterContentKeepsTheBlock) {
  // Ten characters in a block for ten. Each row ends with at most ten, the one that fills the
  // block again and the reserve of exactly the capacity included. Assigning string("q") must copy
  // into the present block: taking over the temporary's would leave capacity 1. Replacing 9
  // characters by Z leaves Z and the old j.
  const EditCase cases[] = {
      {"erase to the end", [](string& s) { s.erase(3, npos); }, "abc"},
      {"erase everything", [](string& s) { s.erase(); }, ""},
      {"erase a range", [](string& s) { s.erase(s.first, s.first + 4); },
       "efghij"},
      {"assign shorter text", [](string& s) { s.assign("xy"); }, "xy"},
      {"assign shorter string", [](string& s) { s = string("q"); }, "q"},
      {"assign counted bytes that fill the block",
       [](string& s) { s.assign("0123456789", 10u); }, "0123456789"},
      {"assign counted bytes with a zero inside",
       [](string& s) { s.assign("a\0b", 3u); }, std::string("a\0b", 3)},
      {"assign no bytes", [](string& s) { s.assign("xyz", 0u); }, ""},
      {"resize down", [](string& s) { s.resize(2); }, "ab"},
      {"replace by less", [](string& s) { s.replace(0u, 9, "Z"); }, "Zj"},
      {"reserve below the capacity", [](string& s) { s.reserve(4); },
       "abcdefghij"},
      {"reserve the capacity", [](string& s) { s.reserve(10); }, "abcdefghij"},
  };
  expect_edits("abcdefghij", cases, [](const EditCase&, const string& s, const char* block) {
    EXPECT_EQ(s.first, block);
    EXPECT_EQ(s.capacity(), 10u);
  });
}

TEST(StringBlockTest, ReserveGrowsByTheSameRule) {
  string s("");
  s.reserve(3);
  EXPECT_EQ(s.capacity(), 8u);
  s.reserve(20);
  EXPECT_EQ(s.capacity(), 20u);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(*s.first, '\0');
}

#ifndef _WIN32
// A length of npos characters or more, whose block size (with the
// terminator) wraps 32 bits, stops the program as an exhausted heap would,
// before a wrapped size takes a block and is written past.
TEST(StringBlockDeathTest, ALengthBeyondThirtyTwoBitsAborts) {
  const struct {
    const char* what;
    std::function<void(string&)> edit;
  } cases[] = {
      {"construction of npos copies", [](string&) { string t(npos, 'x'); }},
      {"append that wraps the length", [](string& s) { s.append(0xFFFFFFFFu, 'x'); }},
      {"insert that wraps the length", [](string& s) { s.insert(0u, 0xFFFFFFFEu, 'x'); }},
      {"replace that wraps the length", [](string& s) { s.replace(0u, 1u, 0xFFFFFFFFu, 'x'); }},
      {"resize to npos", [](string& s) { s.resize(npos, 'x'); }},
      {"reserve of npos", [](string& s) { s.reserve(npos); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    string s("abc");
    EXPECT_EXIT(c.edit(s), testing::KilledBySignal(SIGABRT), "");
  }
}
#endif

// ---- comparison ----

struct CompareCase {
  std::string a, b;
  int result;  // a against b
};

// As a signed char 0x80 is -128 and sorts before 0x61, which is 97; an unsigned comparison, as in
// std::string, gives the opposite. Where one text is a prefix of the other, the shorter sorts
// first.
TEST(StringCompareTest, BytesCompareAsSigned) {
  const CompareCase cases[] = {
      {"\x61", "\x80", +1},
      {"\x80", "\x61", -1},
      {"\xff", "\x01", -1},
      {"\x80", "\xff", -1},  // -128 before -1
      {"ab", "abc", -1},
      {"abc", "ab", +1},
      {"abc", "abc", 0},
      {"", "", 0},
      {"", "a", -1},
      {"abd", "abc", +1},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" against \"" + c.b + "\"");
    string a(c.a.c_str()), b(c.b.c_str());
    const char* bt = c.b.c_str();
    unsigned int bn = static_cast<unsigned int>(c.b.size());
    EXPECT_EQ(a.compare(b), c.result);
    EXPECT_EQ(a.compare(0u, npos, b), c.result);
    EXPECT_EQ(a.compare(0u, npos, b, 0, npos), c.result);
    EXPECT_EQ(a.compare(bt), c.result);
    EXPECT_EQ(a.compare(0u, npos, bt), c.result);
    EXPECT_EQ(a.compare(0u, npos, bt, bn), c.result);
    EXPECT_EQ(a == b, c.result == 0);
    EXPECT_EQ(a != b, c.result != 0);
  }
}

// Runs holding zero bytes compare over their full lengths.
TEST(StringCompareTest, ZeroBytesCountInComparisonAndEquality) {
  // The counts are needed: without them each literal would end at its first zero, and a and b
  // would both be just "a".
  const string a("a\0b", 3u), b("a\0c", 3u), prefix("a", 1u), padded("a\0", 2u);
  EXPECT_EQ(a.compare(b), -1);
  EXPECT_EQ(b.compare(a), +1);
  EXPECT_FALSE(a == b);
  // Equal in the first byte, padded is longer by a zero byte, and that alone decides.
  EXPECT_EQ(padded.compare(prefix), +1);
  EXPECT_TRUE(padded != prefix);
  EXPECT_TRUE(a == string("a\0b", 3u));
  // A zero-terminated source ends at its zero.
  EXPECT_EQ(prefix.compare("a\0zzz"), 0);
  EXPECT_EQ(a.compare(1, 2, "\0b", 2u), 0);
}

// ---- searches ----

struct SearchCase {
  const char* name;
  string text;
  std::function<unsigned int(const string&)> search;
  unsigned int expected;
};

// The same request can have different answers by form: in "abc" an empty zero-terminated pattern
// is found at 3, while the counted form, which tries only starts below the size, gives npos there.
// Likewise find_first_of with a set moves a start of 10 back to the last character, but with a
// single byte it finds nothing.
TEST(StringSearchTest, StartRulesAndPatterns) {
  const string abc("abc"), abcabc("abcabc"), empty(""), zeros("ab\0cd", 5u);
  // Some rows traced: rfind("bc", 3) on "abcabc" tries 3, 2, then 1 and matches there.
  // rfind("cab", npos, 2) uses only "ca" and gives 2. find_last_not_of with c, d and zero on a, b,
  // 0, c, d steps back over three bytes to b at 1. On an empty string size - 1 wraps to the
  // largest unsigned value, so the start stays as given: from 0 the terminator is examined and an
  // empty pattern matches, from npos nothing is found.
  const SearchCase cases[] = {
      // find with zero-terminated patterns: strstr from the start.
      {"empty pattern matches at the start", abc,
       [](const string& s) { return s.find("", 2); }, 2},
      {"empty pattern at the end", abc,
       [](const string& s) { return s.find("", 3); }, 3},
      {"pattern found", abcabc, [](const string& s) { return s.find("ca"); }, 2},
      {"pattern from a start", abcabc,
       [](const string& s) { return s.find("bc", 2); }, 4},
      {"text ends at its zero byte", zeros,
       [](const string& s) { return s.find("cd"); }, npos},
      {"search starting past the zero byte", zeros,
       [](const string& s) { return s.find("cd", 3); }, 3},
      {"string pattern ends at its zero byte", abcabc,
       [](const string& s) { return s.find(string("ca\0x", 4u)); }, 2},
      // find counted: strncmp rules, only starts below the size.
      {"counted, empty pattern below the size", abc,
       [](const string& s) { return s.find("", 1, 0); }, 1},
      {"counted, start at the size", abc,
       [](const string& s) { return s.find("", 3, 0); }, npos},
      {"counted, pattern past the end", abc,
       [](const string& s) { return s.find("cd", 0, 2); }, npos},
      {"counted, zero in pattern meets the terminator", abc,
       [](const string& s) { return s.find("c\0", 0, 2); }, 2},
      {"counted, comparison ends at a shared zero", string("xa\0yb", 5u),
       [](const string& s) { return s.find("a\0z", 0, 3); }, 1},
      // find of a byte.
      {"byte at the size", abc, [](const string& s) { return s.find('c', 3); },
       npos},
      {"byte found", abc, [](const string& s) { return s.find('c', 1); }, 2},
      {"zero byte inside", zeros, [](const string& s) { return s.find('\0'); },
       2},
      // rfind: start min(pos, size - 1).
      {"rfind from npos", abcabc,
       [](const string& s) { return s.rfind("bc"); }, 4},
      {"rfind from 3", abcabc,
       [](const string& s) { return s.rfind("bc", 3); }, 1},
      {"rfind string form", abcabc,
       [](const string& s) { return s.rfind(string("ab"), 2); }, 0},
      {"rfind counted", abcabc,
       [](const string& s) { return s.rfind("cab", npos, 2); }, 2},
      {"rfind empty pattern starts at the last character", abc,
       [](const string& s) { return s.rfind(""); }, 2},
      {"rfind byte clamped", abc,
       [](const string& s) { return s.rfind('a', 100); }, 0},
      {"rfind byte not found", abc,
       [](const string& s) { return s.rfind('z'); }, npos},
      {"rfind on empty from npos", empty,
       [](const string& s) { return s.rfind(""); }, npos},
      {"rfind on empty from 0", empty,
       [](const string& s) { return s.rfind("", 0); }, 0},
      // A start past an empty string's terminator would read outside its
      // block; nothing is found there.
      {"rfind on empty past its end", empty,
       [](const string& s) { return s.rfind("", 5); }, npos},
      {"rfind byte on empty past its end", empty,
       [](const string& s) { return s.rfind('\0', 9); }, npos},
      {"find_last_not_of on empty past its end", empty,
       [](const string& s) { return s.find_last_not_of("", 4); }, npos},
      {"find_last_of on empty past its end", empty,
       [](const string& s) { return s.find_last_of("\0", 3, 1); }, npos},
      // find_first_of: start clamped to the last character.
      {"first_of clamps a start past the end", abc,
       [](const string& s) { return s.find_first_of("c", 10); }, 2},
      {"first_of clamped start sees only the last", abc,
       [](const string& s) { return s.find_first_of("a", npos); }, npos},
      {"first_of string set", abcabc,
       [](const string& s) { return s.find_first_of(string("xc"), 1); }, 2},
      {"first_of counted set with a zero byte", zeros,
       [](const string& s) { return s.find_first_of("x\0", 0, 2); }, 2},
      {"first_of empty set", abc,
       [](const string& s) { return s.find_first_of(""); }, npos},
      {"first_of on empty", empty,
       [](const string& s) { return s.find_first_of("a", 0); }, npos},
      {"first_of byte uses the find rule", abc,
       [](const string& s) { return s.find_first_of('c', 10); }, npos},
      // find_last_of.
      {"last_of", abcabc,
       [](const string& s) { return s.find_last_of("ab"); }, 4},
      {"last_of from a start", abcabc,
       [](const string& s) { return s.find_last_of(string("a"), 2); }, 0},
      {"last_of byte", abcabc,
       [](const string& s) { return s.find_last_of('c', 4); }, 2},
      // find_first_not_of: npos for a start at or past the end.
      {"first_not_of start past the end", abc,
       [](const string& s) { return s.find_first_not_of("x", 10); }, npos},
      {"first_not_of empty set", abc,
       [](const string& s) { return s.find_first_not_of("", 1); }, 1},
      {"first_not_of empty set at the end", abc,
       [](const string& s) { return s.find_first_not_of("", 3); }, npos},
      {"first_not_of byte", abc,
       [](const string& s) { return s.find_first_not_of('a'); }, 1},
      {"first_not_of all in the set", abc,
       [](const string& s) { return s.find_first_not_of(string("cba")); },
       npos},
      // find_last_not_of.
      {"last_not_of", abc,
       [](const string& s) { return s.find_last_not_of("c"); }, 1},
      {"last_not_of empty set", abc,
       [](const string& s) { return s.find_last_not_of(""); }, 2},
      {"last_not_of empty set from a start", abc,
       [](const string& s) { return s.find_last_not_of("", 1, 0); }, 1},
      {"last_not_of byte", abc,
       [](const string& s) { return s.find_last_not_of('c', 2); }, 1},
      {"last_not_of counted set with a zero byte", zeros,
       [](const string& s) { return s.find_last_not_of("cd\0", npos, 3); }, 1},
      {"last_not_of on empty from npos", empty,
       [](const string& s) { return s.find_last_not_of("x"); }, npos},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.search(c.text), c.expected);
  }
}

// ---- replace and the other worked examples ----

TEST(StringEditTest, ReplaceFormsAgree) {
  const string xyz("xyz"), x("x"), z("Z");
  // Each group requests one and the same edit through different overloads, which must agree. In
  // "abc", replacing one character at 1 by "xyz" gives a, xyz, c whichever way the source is
  // passed. The row with source position 2 and count 9 cuts the source to "z", giving "az".
  // Sources longer than their count, such as "xyzw" with 3, show that the count rather than the
  // terminator ends the run.
  const EditCase cases[] = {
      {"longer, text", [](string& s) { s.replace(1, 1, "xyz"); }, "axyzc"},
      {"longer, counted", [](string& s) { s.replace(1, 1, "xyzw", 3); },
       "axyzc"},
      {"longer, string", [&](string& s) { s.replace(1, 1, xyz); }, "axyzc"},
      {"longer, sub-string", [&](string& s) { s.replace(1, 1, xyz, 0, npos); },
       "axyzc"},
      {"longer, address", [](string& s) { s.replace(s.first + 1, s.first + 2, "xyz"); },
       "axyzc"},
      {"longer, address range source",
       [](string& s) {
         // Both ends of the range must come from one array; two separate "xyz" literals need not
         // share an address.
         const char* src = "xyz";
         s.replace(s.first + 1, s.first + 2, src, src + 3);
       },
       "axyzc"},
      {"whole, text", [](string& s) { s.replace(0u, 3, "x"); }, "x"},
      {"whole, counted", [](string& s) { s.replace(0u, 3, "xq", 1); }, "x"},
      {"whole, string", [&](string& s) { s.replace(0u, 3, x); }, "x"},
      {"whole, address string",
       [&](string& s) { s.replace(s.first, s.last, x); }, "x"},
      {"whole, address counted",
       [](string& s) { s.replace(s.first, s.last, "xq", 1); }, "x"},
      {"to the end, text", [](string& s) { s.replace(1, npos, "Z"); }, "aZ"},
      {"to the end, counted", [](string& s) { s.replace(1, npos, "ZZ", 1); },
       "aZ"},
      {"to the end, string", [&](string& s) { s.replace(1, npos, z); }, "aZ"},
      {"to the end, sub-string",
       [&](string& s) { s.replace(1, npos, xyz, 2, 9); }, "az"},
      {"by copies", [](string& s) { s.replace(1, 1, 3u, '-'); }, "a---c"},
      {"by copies at addresses",
       [](string& s) { s.replace(s.first, s.first + 2, 1u, '-'); }, "-c"},
      {"by nothing", [](string& s) { s.replace(0u, 2, ""); }, "c"},
      {"insert sub-string to its end",
       [&](string& s) { s.insert(0u, xyz, 1, npos); }, "yzabc"},
      {"insert at the end", [](string& s) { s.insert(3, "de"); }, "abcde"},
      {"insert copies", [](string& s) { s.insert(1, 2u, '.'); }, "a..bc"},
      {"insert copies at an address",
       [](string& s) { s.insert(s.last, 2u, '.'); }, "abc.."},
      {"insert nothing", [](string& s) { s.insert(1, ""); }, "abc"},
      {"erase one character", [](string& s) { s.erase(s.first + 1); }, "ac"},
      {"erase a run", [](string& s) { s.erase(1, 1); }, "ac"},
      {"resize longer", [](string& s) { s.resize(5, '!'); }, "abc!!"},
      {"assign copies", [](string& s) { s.assign(2u, 'q'); }, "qq"},
  };
  expect_edits("abc", cases, [](const EditCase& c, const string& s, const char*) {
    // The block starts with room for 3. The five characters of "axyzc" need a new one, raised to
    // 8, while "x" or "aZ" leaves the 3 in place. This expects a single growth per row, straight
    // to the final size.
    EXPECT_EQ(s.capacity(), c.result.size() > 3 ? std::max<size_t>(c.result.size(), 8) : 3);
  });
}

TEST(StringEditTest, EditsReturnTheStringItself) {
  string s("abc");
  // Comparing addresses shows that the chain ends at the string itself; a copy returned on the way
  // would make the later edits miss s. The text goes abc, abcd, xabcd, abcd, Abcd.
  EXPECT_EQ(&s.append("d").insert(0u, "x").erase(0u, 1).replace(0u, 1, "A"), &s);
  // q, then qr, then qrs; reserve(9) goes past the 8 held since the append, so the text must also
  // survive that move.
  EXPECT_EQ(&s.assign("q").push_back('r').resize(3, 's').reserve(9), &s);
  EXPECT_EQ(Bytes(s), "qrs");
}

TEST(StringEditTest, SubstrAndCopyCutTheCountToTheRest) {
  const string abc("abc");
  string sub = abc.substr(1, npos);
  EXPECT_EQ(Bytes(sub), "bc");
  EXPECT_EQ(sub.capacity(), 2u);
  EXPECT_EQ(Bytes(abc.substr(3)), "");
  EXPECT_EQ(Bytes(abc.substr()), "abc");

  char dst[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(abc.copy(dst, 10, 1), 2u);
  EXPECT_EQ(std::string(dst, 4), "bc##");  // no terminator written
  EXPECT_EQ(abc.copy(dst, 10, 3), 0u);
  EXPECT_EQ(abc.copy(dst, 1), 1u);
  EXPECT_EQ(dst[0], 'a');
}

TEST(StringEditTest, SwapExchangesTheBlocks) {
  string a("abc"), b;
  // Addresses are noted before the swap, so the checks can tell exchanged blocks from copied
  // characters, which would read the same.
  char* a_block = a.first;
  char* b_block = b.first;
  a.swap(b);
  EXPECT_EQ(a.first, b_block);
  EXPECT_EQ(b.first, a_block);
  EXPECT_EQ(Bytes(a), "");
  EXPECT_EQ(a.capacity(), 7u);
  EXPECT_EQ(Bytes(b), "abc");
  EXPECT_EQ(b.capacity(), 3u);
}

// ---- zero bytes inside ----

TEST(StringZeroByteTest, SizesStayExplicit) {
  const std::string want("a\0b", 3);
  const string src(want.data(), 3u);
  string copy(src);
  string assigned;
  assigned = src;
  string appended("x");
  appended.append(src).append(src.first, src.last);
  string inserted("xy");
  inserted.insert(1, src);

  EXPECT_EQ(Bytes(copy), want);
  EXPECT_EQ(Bytes(assigned), want);
  EXPECT_EQ(Bytes(appended), "x" + want + want);
  EXPECT_EQ(Bytes(inserted), "x" + want + "y");
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_STREQ(copy.c_str(), "a");  // c_str readers stop at the zero
  // Three ways to look for b behind the zero: the zero-terminated pattern searches only up to it,
  // while the byte and counted forms go on to position 2.
  EXPECT_EQ(copy.find("b"), npos);
  EXPECT_EQ(copy.find('b'), 2u);
  EXPECT_EQ(copy.find("b", 0, 1), 2u);
  // The content is x, a, 0, b, y; removing two from position 1 takes a and the zero and closes the
  // gap.
  inserted.erase(1, 2);
  EXPECT_EQ(Bytes(inserted), std::string("xby"));
}

// ---- sources inside the string being changed ----

// Each string starts full (capacity == size), so every lengthening edit
// moves to a new block and frees the one the source points into; under the
// address sanitizer a source read after that is reported.
TEST(StringSelfSourceTest, SourcesInsideTheStringAreCopiedFirst) {
  // Where the result is at most five characters, the copy happens inside one block and its
  // direction matters. Replacing two characters at 1 by the first two writes a, b over b, c:
  // copying forward byte by byte would put a at 1, read it back as the second source byte and give
  // "aaade" instead of "aabde". Replacing one at 1 by the whole string joins a, abcde and cde.
  const EditCase cases[] = {
      {"append itself", [](string& s) { s.append(s); }, "abcdeabcde"},
      {"append its own tail",
       [](string& s) { s.append(s.first + 3, s.last); }, "abcdede"},
      {"append its own text", [](string& s) { s.append(s.first + 1); },
       "abcdebcde"},
      {"append its own run", [](string& s) { s.append(s, 1, 2); }, "abcdebc"},
      {"insert itself inside", [](string& s) { s.insert(2, s); },
       "ababcdecde"},
      {"insert its own run at the front",
       [](string& s) { s.insert(0u, s.first + 3, 2); }, "deabcde"},
      {"insert its own range at an address",
       [](string& s) { s.insert(s.first + 1, s.first, s.last); },
       "aabcdebcde"},
      {"replace by itself", [](string& s) { s.replace(1, 1, s); },
       "aabcdecde"},
      {"replace by its own longer run",
       [](string& s) { s.replace(s.first, s.first + 1, s.first + 1, s.last); },
       "bcdebcde"},
      {"replace shorter by its own tail",
       [](string& s) { s.replace(0u, 3, s.first + 2, 3); }, "cdede"},
      {"replace by its own overlapping run",
       [](string& s) { s.replace(1, 2, s, 0, 2); }, "aabde"},
      {"assign its own tail", [](string& s) { s.assign(s.first + 2); }, "cde"},
      {"assign its own run", [](string& s) { s.assign(s, 1, 3); }, "bcd"},
      {"assign its own counted bytes",
       [](string& s) { s.assign(s.first + 1, 3u); }, "bcd"},
      {"assign its own counted bytes from the start",
       [](string& s) { s.assign(s.first, 2u); }, "ab"},
      {"assign its own range",
       [](string& s) { s.assign(s.first + 1, s.last - 1); }, "bcd"},
      {"assign itself", [](string& s) { s.assign(s); }, "abcde"},
      {"copy-assign itself",
       [](string& s) {
         // Goes through a second name because some compilers warn about a plain s = s.
         string& same = s;
         s = same;
       },
       "abcde"},
  };
  expect_edits("abcde", cases, [](const EditCase& c, const string& s, const char* block) {
    // Results of up to five characters must stay in the original block; longer ones are covered by
    // the content and terminator checks in expect_edits.
    if (c.result.size() <= 5) {
      EXPECT_EQ(s.first, block);
      EXPECT_EQ(s.capacity(), 5u);
    }
  });
}

// ---- blocks shared with code that uses malloc and free directly ----

// The host frees a string's block with free and hands over blocks it took
// with malloc; the address sanitizer reports any other pairing.
TEST(StringHeapTest, BlocksAndObjectsPairWithMallocAndFree) {
  string s("abc");
  // From here until all three pointers are set again, s points to freed memory, so no method of s
  // may run in between.
  free(s.first);
  char* block = static_cast<char*>(malloc(4));
  memcpy(block, "xyz", 4);
  s.first = block;
  // last sits on the terminator and limit one past the block, the layout the class expects; room
  // for 3 characters follows from it.
  s.last = block + 3;
  s.limit = block + 4;
  s.append("12345");  // outgrows the adopted block, which is freed
  EXPECT_EQ(Bytes(s), "xyz12345");

  // Released the way the host releases memory; called through a pointer so
  // the compiler does not flag the deliberate new/free pairing.
  void (*volatile host_free)(void*) = free;
  string* made = new string("heap");
  EXPECT_EQ(Bytes(*made), "heap");
  // The destructor must come first: it frees the character block, which is reachable only through
  // the object. It leaves the object's own memory, which the next line frees.
  made->~string();
  host_free(made);

  // The other way round: an object the host took with malloc, given back
  // through the class's delete.
  void* (*volatile host_malloc)(size_t) = malloc;
  void* place = host_malloc(sizeof(string));
  // Placement new only constructs and allocates no memory for the object. If a class declares its
  // own operator new, that hides the global placement form, so the class has to declare that one
  // too.
  string* built = new (place) string(3u, 'z');
  EXPECT_EQ(Bytes(*built), "zzz");
  // Runs the destructor and then hands place back, so that memory must not be freed again here.
  delete built;
}

}  // namespace
