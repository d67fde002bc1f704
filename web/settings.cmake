# Settings of the browser build. Its build tools (fontbake, screen_compiler, and the icon
# makers for the pages' icons) run on the host: compiled to WebAssembly they could not run
# during the build, so make web builds them natively.
set(HOST_TOOLS_DIR "" CACHE PATH "tools/ folder of a native build of this project")
set(host_tools fontbake screen_compiler applyform_icon comicshow_icon)
foreach(tool ${host_tools})
  if(NOT EXISTS "${HOST_TOOLS_DIR}/${tool}")
    message(FATAL_ERROR "HOST_TOOLS_DIR must hold the native ${host_tools} "
                        "(make web builds them): '${HOST_TOOLS_DIR}'")
  endif()
endforeach()
foreach(tool ${host_tools})
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${HOST_TOOLS_DIR}/${tool})
endforeach()
set(PC_FONT_DIR /usr/share/fonts/pc CACHE PATH "Where Debian's fonts-pc keeps its outlines")

# The programs end by throwing to main (ProgramExit, ProgramEnd): C++ exceptions must work.
add_compile_options(-fexceptions)
