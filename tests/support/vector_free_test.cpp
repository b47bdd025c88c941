// vector: a vector without a block owns nothing, so neither its destruction
// nor the growth that gives it its first block hands free a null pointer.
//
// Linked with the linker wrapping free (-Wl,--wrap=free): every call of free
// in this program, the support library's included, goes through __wrap_free
// below, which counts the null ones while counting is on and passes every
// call on.
#include "message/message_bytes.h"
#include "support/string.h"
#include "support/vector.h"

#include <gtest/gtest.h>

extern "C" void __real_free(void* p);

namespace {
bool counting = false;
unsigned int null_frees = 0;
unsigned int block_frees = 0;
}  // namespace

extern "C" void __wrap_free(void* p) {
  if (counting) ++(p == nullptr ? null_frees : block_frees);
  __real_free(p);
}

namespace {

struct frees {
  unsigned int null;
  unsigned int blocks;
};

template <class Work>
frees frees_of(Work work) {
  null_frees = 0;
  block_frees = 0;
  counting = true;
  work();
  counting = false;
  return {null_frees, block_frees};
}

// What a vector without a block goes through: destruction, copying and
// assigning an empty vector, erasing and clearing nothing, resizing to 0,
// swapping; then the first push_back, which takes a block (and frees no old
// one), and the destruction that frees that block once.
template <class T>
void expect_no_null_free(const char* what, T element) {
  SCOPED_TRACE(what);
  frees f = frees_of([] { vector<T> v; });
  EXPECT_EQ(0u, f.null) << "destroying a vector without a block";
  EXPECT_EQ(0u, f.blocks);

  f = frees_of([] {
    vector<T> empty;
    vector<T> copy(empty);
    vector<T> assigned;
    assigned = empty;
    assigned.assign(empty.first, empty.last);
    copy.erase(copy.first, copy.last);
    copy.clear();
    copy.swap(assigned);
    EXPECT_EQ(nullptr, copy.first);
    EXPECT_EQ(nullptr, assigned.first);
  });
  EXPECT_EQ(0u, f.null) << "copying, assigning, erasing or swapping empty vectors";
  EXPECT_EQ(0u, f.blocks);

  f = frees_of([&] {
    vector<T> v;
    v.push_back(element);
    EXPECT_NE(nullptr, v.first);
  });
  EXPECT_EQ(0u, f.null) << "the first block replaces no block";
  // The element's own block, if it has one, and the vector's.
  EXPECT_GE(f.blocks, 1u);
}

TEST(VectorFree, AVectorWithoutABlockNeverFreesNull) {
  expect_no_null_free<unsigned char>("vector<unsigned char>", 7);
  expect_no_null_free<bool>("vector<bool>", true);
  expect_no_null_free<unsigned int>("vector<unsigned int>", 7u);
  expect_no_null_free<string>("vector<string>", string("abc"));
  expect_no_null_free<vector<unsigned char> >("vector<vector<unsigned char> >",
                                              vector<unsigned char>(3u));
  expect_no_null_free<message_bytes>("vector<message_bytes>", message_bytes());
}

TEST(VectorFree, TheByteLevelWithoutABlockFreesNothing) {
  frees f = frees_of([] { vector_base b; });
  EXPECT_EQ(0u, f.null);
  f = frees_of([] {
    vector_base b;
    b.grow_to(3, 1);
    EXPECT_EQ(8, b.limit - b.first);
  });
  EXPECT_EQ(0u, f.null) << "growing from no block";
  EXPECT_EQ(1u, f.blocks) << "the block, freed once at destruction";
}

// A vector resized to 0 elements or built with a count of 0 has no block
// either.
TEST(VectorFree, ZeroCountsTakeNoBlock) {
  frees f = frees_of([] {
    vector<unsigned char> counted(0u);
    vector<unsigned char> resized;
    resized.resize(0, 0);
    EXPECT_EQ(nullptr, counted.first);
    EXPECT_EQ(nullptr, resized.first);
  });
  EXPECT_EQ(0u, f.null);
  EXPECT_EQ(0u, f.blocks);
}

}  // namespace
