#!/bin/sh
# The clang side of the second Windows compiler: compiles with
# clang --target=i686-w64-mingw32 against mingw-w64's own headers and
# libstdc++ (clang does not find gcc's "12-posix" folder itself), and links
# through the mingw gcc, which knows where its libraries are. So a module
# built this way uses the same C++ library, C runtime and startup code as one
# built with gcc; only the compiler differs.
#
#   mingw-clang-driver.sh c|c++ ARGS...
# Called as the C or C++ compiler by cmake/i686-w64-mingw32-clang.cmake: a
# command with a source file compiles, one without links.
lang=$1
shift
gcc_lib=$(i686-w64-mingw32-gcc-posix -print-libgcc-file-name)
gcc_dir=${gcc_lib%/*}

compiles=no
for arg in "$@"; do
  case $arg in
    -c | -E | -S | -M | -MM | *.c | *.cpp | *.cc | *.cxx) compiles=yes ;;
  esac
done

if [ "$compiles" = yes ]; then
  if [ "$lang" = c++ ]; then
    exec clang++ --target=i686-w64-mingw32 --sysroot=/usr/i686-w64-mingw32 -nostdinc++ \
      -isystem "$gcc_dir/include/c++" -isystem "$gcc_dir/include/c++/i686-w64-mingw32" \
      -isystem "$gcc_dir/include/c++/backward" "$@"
  fi
  exec clang --target=i686-w64-mingw32 --sysroot=/usr/i686-w64-mingw32 "$@"
fi
if [ "$lang" = c++ ]; then
  exec i686-w64-mingw32-g++-posix "$@"
fi
exec i686-w64-mingw32-gcc-posix "$@"
