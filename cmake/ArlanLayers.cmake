# Include roots that keep the layers apart: a library's headers are found
# only by the targets that use that library, so the compiler itself refuses
# an include that runs against the layering (support including message/, the
# host interface including corvane/).
#
# arlan_headers(target folder) gives the target an include root of its own in
# the build tree, holding one link named like the source folder ("message",
# "plugin/host") to that folder, so that "#include "message/ids.h"" finds the
# header through it. A target that links the library gets the root with it.
# arlan_uses_headers(target library...) hands on only the libraries' roots,
# for a library whose own headers include theirs while its code does not
# link them (or links them privately).

function(arlan_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  set(link ${root}/${folder})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  # Installed, the headers keep the same folders under include/arlan.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/arlan>)
endfunction()

function(arlan_uses_headers target)
  foreach(library ${ARGN})
    target_include_directories(${target} PUBLIC
      $<BUILD_INTERFACE:$<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>>)
  endforeach()
endfunction()
