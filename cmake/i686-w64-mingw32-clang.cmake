# Second cross toolchain for the same i686 Windows target: clang compiles,
# against mingw-w64's headers and libstdc++, and the mingw gcc links (see
# mingw-clang-driver.sh). Its modules must work with those of the gcc
# toolchain in either pairing, since the host and the plug-in meet only
# through the binary contract.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# CMake takes a compiler as one program; the two small launchers pass the
# language on to the driver script.
set(arlan_driver_dir ${CMAKE_BINARY_DIR}/mingw-clang)
file(MAKE_DIRECTORY ${arlan_driver_dir})
foreach(lang c c++)
  file(WRITE ${arlan_driver_dir}/${lang}
       "#!/bin/sh\nexec '${CMAKE_CURRENT_LIST_DIR}/mingw-clang-driver.sh' ${lang} \"$@\"\n")
  file(CHMOD ${arlan_driver_dir}/${lang} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER ${arlan_driver_dir}/c)
set(CMAKE_CXX_COMPILER ${arlan_driver_dir}/c++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_AR i686-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB i686-w64-mingw32-ranlib CACHE FILEPATH "")
set(CMAKE_OBJCOPY i686-w64-mingw32-objcopy CACHE FILEPATH "")
set(CMAKE_OBJDUMP i686-w64-mingw32-objdump CACHE FILEPATH "")
set(CMAKE_NM i686-w64-mingw32-nm CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
