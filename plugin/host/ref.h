// ref<T>: a holder of one counted object.
//
// Holds a raw pointer, null when empty. Storing a pointer retains the new
// object first, then releases the old one, then stores; that order keeps an
// object alive when it is stored over itself. Destroying the holder releases
// what it holds. T is any IBase descendant (retain and release).
#ifndef ARLAN_PLUGIN_HOST_REF_H
#define ARLAN_PLUGIN_HOST_REF_H

template <class T>
class ref {
 public:
  ref() : pointer(0) {}
  explicit ref(T* p) : pointer(0) { *this = p; }
  ref(const ref& other) : pointer(0) { *this = other.pointer; }
  ~ref() {
    if (pointer) pointer->release();
  }

  ref& operator=(T* p) {
    if (p) p->retain();
    if (pointer) pointer->release();
    pointer = p;
    return *this;
  }
  ref& operator=(const ref& other) { return *this = other.pointer; }

  // Releases the held object, if any, and leaves the holder empty.
  void reset() { *this = static_cast<T*>(0); }

  T* get() const { return pointer; }
  T* operator->() const { return pointer; }
  explicit operator bool() const { return pointer != 0; }

 private:
  T* pointer;
};

#endif  // ARLAN_PLUGIN_HOST_REF_H
