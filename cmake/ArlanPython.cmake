# ARLAN_BUILD_PYTHON: the Python package zm (python/), with pybind11 on the
# interpreter of the system (Debian's python3-dev, pybind11-dev). On by
# default in native builds where pybind11 is found, off otherwise: Windows
# and cross builds, -m32 builds (the interpreter is 64-bit), the fuzzing
# tree, and sanitized builds with another compiler than gcc (the suite of a
# sanitized build preloads gcc's AddressSanitizer runtime into the
# interpreter, see python/CMakeLists.txt). Turned on by hand without
# pybind11, the configure fails.
#
# ARLAN_PYTHON_INSTALL_DIR: where cmake --install puts the package, under
# the prefix. For Debian's interpreter that is lib/python3/dist-packages, the
# folder of the distribution's own packages (/usr/lib/python3/dist-packages
# in the .deb); for another interpreter its platlib relative to its prefix.

set(arlan_python_default OFF)
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT ARLAN_BUILD_FUZZ AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND
   (NOT ARLAN_SANITIZE OR CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
  # The system's interpreter, not one that happens to come first on PATH.
  if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the Python package is built for")
  endif()
  set(PYBIND11_FINDPYTHON ON)
  find_package(pybind11 CONFIG QUIET)
  if(pybind11_FOUND)
    set(arlan_python_default ON)
  endif()
endif()
option(ARLAN_BUILD_PYTHON "Build the Python package zm (needs pybind11)" ${arlan_python_default})

if(ARLAN_BUILD_PYTHON)
  if(NOT pybind11_FOUND)
    message(FATAL_ERROR "ARLAN_BUILD_PYTHON needs pybind11 and the Python headers: install pybind11-dev, "
                        "python3-pybind11 and python3-dev (scripts/deps.sh all), or turn it off")
  endif()
  if(NOT DEFINED ARLAN_PYTHON_INSTALL_DIR)
    execute_process(
      COMMAND ${Python_EXECUTABLE} -c [=[
import os, sys, sysconfig
debian = "/usr/lib/python3/dist-packages"
if debian in sys.path and sys.base_prefix == "/usr":
    print("lib/python3/dist-packages")
else:
    print(os.path.relpath(sysconfig.get_path("platlib"), sys.base_prefix))
]=]
      OUTPUT_VARIABLE arlan_python_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(ARLAN_PYTHON_INSTALL_DIR ${arlan_python_dir} CACHE STRING
        "Where the Python package zm is installed, under the prefix")
  endif()
  message(STATUS "Python package zm for ${Python_EXECUTABLE}, installed into <prefix>/${ARLAN_PYTHON_INSTALL_DIR}")
endif()
