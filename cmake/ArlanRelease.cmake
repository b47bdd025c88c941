# Settings that make the shipped binaries what a user takes out of a build:
# the same bytes from every build of one commit, and release modules that
# carry no debug information of their own.

# No source or build folder is written into a binary: __FILE__ in
# assertions and the file and folder names in debug information are given
# relative to the source and build roots ("./message/flat_reader.cpp"). Two
# builds of one commit in two folders then differ in no byte.
add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>
  $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>)

if(WIN32)
  # The linker writes the link time into the PE header unless told not to
  # (windres writes none into the resources).
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# ARLAN_SPLIT_DEBUG (the release presets): compile with debug information,
# then move it out of each module and program into <file>.debug beside it,
# which the stripped file names in a debug link (name and checksum), so a
# debugger finds it. The statics check of the plug-in module reads the
# symbol table from there. It is on by default in Release and MinSizeRel
# builds; turned off, those builds are simply stripped.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(arlan_split_debug_default ON)
else()
  set(arlan_split_debug_default OFF)
endif()
option(ARLAN_SPLIT_DEBUG "Keep debug information in <file>.debug beside stripped release binaries"
       ${arlan_split_debug_default})

if(ARLAN_SPLIT_DEBUG)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g>)
else()
  add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)
endif()

# arlan_release_binary(target...): the shipped modules and programs. With
# ARLAN_SPLIT_DEBUG their debug information goes into <file>.debug after
# linking and the file itself is stripped. objcopy writes a PE file's time
# stamp anew from the clock unless SOURCE_DATE_EPOCH names one; 0 is what the
# linker leaves with --no-insert-timestamp.
function(arlan_release_binary)
  if(NOT ARLAN_SPLIT_DEBUG)
    return()
  endif()
  foreach(target ${ARGN})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
              ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
              $<TARGET_FILE_NAME:${target}>.debug
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
              ${CMAKE_OBJCOPY} --strip-all
              --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endforeach()
endfunction()
