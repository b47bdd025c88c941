# What `cmake --install` lays out, the zm CMake package, and the packages
# CPack makes from it (scripts/package.sh).
#
# Two components:
#   runtime      the plug-in module, the host library and the tools, with the
#                README and the licence; this is what the packages hold.
#   development  the zm, support and platform libraries, their headers and
#                the CMake package, for programs that use zm themselves:
#                  find_package(zm CONFIG REQUIRED)
#                  target_link_libraries(app PRIVATE zm::zm)
#
# Layout under the prefix:
#   Windows  bin/arlan.dll, bin/corvane.dll, bin/arlan-host.exe, bin/zmdump.exe,
#            bin/zmpack.exe, README.md and LICENSE at the top (as the zip
#            holds them)
#   Linux    bin/zmdump, bin/zmpack, bin/arlan-host (a link to
#            lib/arlan/arlan-host, which finds arlan.so beside itself and
#            both find libcorvane.so through $ORIGIN),
#            share/doc/arlan/README.md and LICENSE, and with
#            ARLAN_BUILD_PYTHON the Python package in
#            ${ARLAN_PYTHON_INSTALL_DIR}/zm (lib/python3/dist-packages/zm for
#            Debian's interpreter; python/CMakeLists.txt installs it)
#   both     lib/libzm.a, lib/libarlan_support.a, lib/libarlan_platform.a,
#            include/arlan/{message,support,platform}/*.h, lib/cmake/zm/
#            (on Windows with the toolchain file i686-w64-mingw32.cmake)

include(CMakePackageConfigHelpers)

set(ARLAN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zm)

# Runtime.
if(WIN32)
  set(arlan_module_dir ${CMAKE_INSTALL_BINDIR})
  set(arlan_doc_dir .)
  install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(TARGETS arlan-host zmdump zmpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
else()
  # arlan-host loads the plug-in from its own folder (the link resolved), so
  # it lives with the plug-in and the host library in a private folder.
  set(arlan_module_dir ${CMAKE_INSTALL_LIBDIR}/arlan)
  set(arlan_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/arlan)
  set_target_properties(arlan-host arlan PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS corvane LIBRARY DESTINATION ${arlan_module_dir} COMPONENT runtime
          NAMELINK_SKIP)
  install(TARGETS arlan-host RUNTIME DESTINATION ${arlan_module_dir} COMPONENT runtime)
  install(TARGETS zmdump zmpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  file(RELATIVE_PATH arlan_host_link_target /${CMAKE_INSTALL_BINDIR}
       /${arlan_module_dir}/arlan-host)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    message(STATUS \"Installing: \${bin}/arlan-host -> ${arlan_host_link_target}\")
    file(CREATE_LINK ${arlan_host_link_target} \"\${bin}/arlan-host\" SYMBOLIC)"
    COMPONENT runtime)
endif()
install(TARGETS arlan LIBRARY DESTINATION ${arlan_module_dir} COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${arlan_doc_dir} COMPONENT runtime)

# Development: the libraries and their headers. The headers keep their
# folders, so a program includes "message/message.h" as the project does.
set_target_properties(arlan_support PROPERTIES EXPORT_NAME support)
set_target_properties(arlan_platform PROPERTIES EXPORT_NAME platform)
install(TARGETS zm arlan_support arlan_platform EXPORT zmTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/arlan)
# Every header of the two libraries, internal ones too: the public ones
# include them.
set(message_headers body.h dump.h fields.h flat_builder.h flat_check.h flat_span.h flat_view.h format.h id_table.h ids.h kind_table.h kinds.h message.h message_access.h message_bytes.h names.h node_index.h slot_order.h)
set(support_headers bytes.h init_order.h memory.h ostream.h string.h three_pointers.h vector.h)
foreach(folder message support)
  list(TRANSFORM ${folder}_headers PREPEND ${CMAKE_SOURCE_DIR}/${folder}/ OUTPUT_VARIABLE headers)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/arlan/${folder}
          COMPONENT development)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/platform/win.h ${CMAKE_SOURCE_DIR}/platform/console.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/arlan/platform COMPONENT development)

install(EXPORT zmTargets NAMESPACE zm:: DESTINATION ${ARLAN_INSTALL_CMAKEDIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/zmConfig.cmake.in
  ${CMAKE_BINARY_DIR}/zmConfig.cmake INSTALL_DESTINATION ${ARLAN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zmConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zmConfig.cmake ${CMAKE_BINARY_DIR}/zmConfigVersion.cmake
        DESTINATION ${ARLAN_INSTALL_CMAKEDIR} COMPONENT development)
if(WIN32)
  # A Windows program that links zm is built with the compiler zm was built
  # with (mingw-w64's i686 g++, posix thread model: its C++ runtime), so the
  # Windows tree ships the toolchain file for it:
  #   cmake --toolchain PREFIX/lib/cmake/zm/i686-w64-mingw32.cmake ...
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake
          DESTINATION ${ARLAN_INSTALL_CMAKEDIR} COMPONENT development)
endif()

# Packages: the runtime component only, one file per generator.
set(CPACK_PACKAGE_NAME arlan)
set(CPACK_PACKAGE_VENDOR "arlan project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Arlan plug-in for the corvane router-management host, with arlan-host, zmdump, zmpack and the Python package zm")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES OFF)  # the release builds strip what they ship
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_PACKAGE_FILE_NAME arlan-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "arlan project <arlan@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  if(ARLAN_BUILD_PYTHON)
    # The Python package is built for this interpreter version (its module
    # file carries the version's ABI tag); the tools do not need Python.
    execute_process(COMMAND ${Python_EXECUTABLE} -c "import sys; print('%d.%d %d.%d' % (sys.version_info[0], sys.version_info[1], sys.version_info[0], sys.version_info[1] + 1))"
                    OUTPUT_VARIABLE arlan_python_versions OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(arlan_python_versions)
    list(GET arlan_python_versions 0 arlan_python_this)
    list(GET arlan_python_versions 1 arlan_python_next)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3 (>= ${arlan_python_this}), python3 (<< ${arlan_python_next})")
  endif()
  find_program(ARLAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(ARLAN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # libcorvane.so is the package's own, found beside the programs.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1")
  endif()
endif()
include(CPack)
