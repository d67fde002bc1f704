# The programs' modules: parts loaded at run time from shared objects of their own (the
# windows, with SDL, X11 and sound behind them), so that a run that does not use them maps
# none of their libraries. They are installed in PREFIX/lib/vantornet (a package's private
# folder, the same for every prefix, where LIBDIR is multiarch under /usr only) and built
# into the same place relative to the programs, so each program finds them from where it is.
include(GNUInstallDirs)
set(MODULE_INSTALL_DIR lib/vantornet)
file(RELATIVE_PATH MODULE_DIR_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${MODULE_INSTALL_DIR})
cmake_path(ABSOLUTE_PATH MODULE_DIR_FROM_PROGRAM BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
           NORMALIZE OUTPUT_VARIABLE MODULE_BUILD_DIR)

# add_program_module(TARGET FILE_NAME LOADER loader SOURCES ... LIBRARIES ... INTERFACE ...)
# builds FILE_NAME.so from SOURCES and LIBRARIES, the static libraries inside it kept to
# themselves, and gives it and its loader (the program's side) the same tag: the version,
# the compiler and a digest of the INTERFACE headers, whose types cross between the two. A
# module from another build is then refused with a message instead of misread.
function(add_program_module target file_name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "LOADER" "SOURCES;LIBRARIES;INTERFACE")
  set(interface_text "")
  foreach(header ${arg_INTERFACE})
    file(READ ${PROJECT_SOURCE_DIR}/${header} text)
    string(APPEND interface_text "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
  endforeach()
  string(SHA256 digest "${interface_text}")
  string(SUBSTRING ${digest} 0 16 digest)
  set(abi "${PROJECT_VERSION} ${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION} ${digest}")

  add_library(${target} MODULE ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file_name}
    LIBRARY_OUTPUT_DIRECTORY ${MODULE_BUILD_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  # Only the entry point and the tag are exported. (Undefined symbols are not refused at link
  # time: a sanitizer's run-time is the program's. The loader binds them all at dlopen.)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  target_compile_definitions(${target} PRIVATE MODULE_ABI="${abi}")
  target_compile_definitions(${arg_LOADER} PRIVATE MODULE_ABI="${abi}"
                             MODULE_FILE_NAME="${file_name}.so")
  # The programs' tests run the real programs, which load the module.
  add_dependencies(${arg_LOADER} ${target})
  install(TARGETS ${target} LIBRARY DESTINATION ${MODULE_INSTALL_DIR})
endfunction()
