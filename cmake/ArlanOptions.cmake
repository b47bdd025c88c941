# Compiler settings shared by every target.

if(ARLAN_SANITIZE)
  # The vptr check needs type information, and nothing here is built with it.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang links its static sanitizer runtime into programs only, so every
    # shared module is left with undefined runtime symbols, which the
    # plug-in's --no-undefined link rightly refuses. With the shared runtime
    # (gcc's default) each module names the runtime it needs, as any other
    # library; it is not on the loader's path, hence the run path.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE arlan_sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libsan -Wl,-rpath,${arlan_sanitizer_runtime_dir})
  endif()
endif()

add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Wall> $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>)

# No RTTI anywhere: product classes carry no type information, so tests and
# tools that derive from them must not ask for it either.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Keep vague-linkage objects out of the global unique-symbol table, so a
  # module's statics stay its own and dlclose really unloads the module.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

if(WIN32)
  # One C runtime heap for every module: strings and vectors cross between the
  # plug-in and the host library, so both must use msvcrt's malloc and free.
  # libgcc, libstdc++ and winpthread are linked statically so that the DLLs
  # and programs need nothing beside themselves but the system.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# A warning fails the build of every target of the tree: product code,
# tools, tests, benchmarks and fuzz targets. Code of others built here from
# its sources (GoogleTest, the peers benchmark's generated code) keeps its
# warnings as warnings, where it is added.
option(ARLAN_WERROR "Warnings are errors" ON)
if(ARLAN_WERROR)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
endif()

# Product code (support, message, platform, plugin, corvane): no exceptions
# (and, like everything, no RTTI); memory comes from malloc and goes back
# through free.
function(arlan_product_target target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
endfunction()
