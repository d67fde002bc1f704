# What a release installs: the programs, their manual pages, desktop entries and icons, the
# docs; and the Debian package built from the same install rules (make deb).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(PACKAGE_NAME vantornet)
set(release_dir ${CMAKE_BINARY_DIR}/release)
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE_NAME})
# Where the documents are once installed under the prefix the build is configured with (make
# install and make deb configure it); --help and the manual pages name it.
set(DOC_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/${PACKAGE_NAME})
find_program(GZIP_PROGRAM gzip REQUIRED)

# gzip -9n: no name or time stamp inside, so the same sources give the same bytes.
function(gzip_file source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

# Manual pages carry the project's version.
set(man_pages)
foreach(program applyform comicshow)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in ${release_dir}/man/${program}.1 @ONLY)
  gzip_file(${release_dir}/man/${program}.1 ${release_dir}/man/${program}.1.gz)
  list(APPEND man_pages ${release_dir}/man/${program}.1.gz)
endforeach()

# Icons, drawn by each program's own renderer when the programs are built.
set(icon_sizes 48 128)
set(icons)
foreach(size ${icon_sizes})
  foreach(program applyform comicshow)
    set(icon ${release_dir}/icons/${size}x${size}/${program}.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${release_dir}/icons/${size}x${size}
      COMMAND ${program}_icon ${icon} ${size}
      DEPENDS ${program}_icon VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endforeach()

# The Debian changelog and copyright; the font pack's licence text as its Debian package
# states it, which the licence asks to pass on with the glyphs.
set(font_copyright /usr/share/doc/fonts-pc/copyright)
if(NOT EXISTS ${font_copyright})
  message(FATAL_ERROR "${font_copyright} not found: install Debian's fonts-pc (make setup)")
endif()
file(READ ${font_copyright} font_copyright_text)
string(FIND "${font_copyright_text}" "License: CC-BY-SA-4.0" license_at)
if(license_at EQUAL -1)
  message(FATAL_ERROR "${font_copyright} does not state the CC BY-SA 4.0 licence")
endif()
string(SUBSTRING "${font_copyright_text}" ${license_at} -1 font_license)
string(FIND "${font_license}" "\n\n" license_end)
string(SUBSTRING "${font_license}" 0 ${license_end} FONT_LICENSE_PARAGRAPH)
# The project's own licence (LICENSE at the root), as a DEP-5 licence paragraph: its text
# after the title, each line indented by one space and each empty line a lone dot.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "^MIT License\n\n" "" license_text "${license_text}")
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " LICENSE_PARAGRAPH " ${license_text}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${release_dir}/copyright @ONLY)
# --version: the copyright line as LICENSE states it, and the licence in one line.
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" copyright_line "${license_text}")
string(REPLACE "(c)" "(C)" copyright_line "${copyright_line}")
set(license_line "License MIT <https://opensource.org/license/mit>, font glyphs CC BY-SA 4.0 (VileR)")
foreach(program applyform comicshow)
  target_compile_definitions(${program} PRIVATE VANTORNET_COPYRIGHT="${copyright_line}"
                                                VANTORNET_LICENSE="${license_line}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${release_dir}/changelog @ONLY)
gzip_file(${release_dir}/changelog ${release_dir}/changelog.gz)

# Every document, gzip -9n compressed as Debian's policy asks of documents over 4 kB, in one
# folder: DOC_DIR/door.md.gz, DOC_DIR/screens/README.md.gz beside the screens' pictures.
# The installed README's links are turned to those names, so that they hold there too.
file(GLOB doc_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
set(installed_docs)
foreach(doc ${doc_sources})
  get_filename_component(doc_name ${doc} NAME)
  gzip_file(${doc} ${release_dir}/doc/${doc_name}.gz)
  list(APPEND installed_docs ${release_dir}/doc/${doc_name}.gz)
endforeach()
gzip_file(${PROJECT_SOURCE_DIR}/screens/README.md ${release_dir}/doc/screens/README.md.gz)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
string(REGEX REPLACE "\\]\\(docs/([a-z0-9-]+\\.md)" "](\\1.gz" readme_text "${readme_text}")
string(REPLACE "](docs/screens/" "](screens/" readme_text "${readme_text}")
string(REPLACE "](screens/README.md" "](screens/README.md.gz" readme_text "${readme_text}")
string(REPLACE "](LICENSE)" "](copyright)" readme_text "${readme_text}")
file(GENERATE OUTPUT ${release_dir}/doc/README.md CONTENT "${readme_text}")
gzip_file(${release_dir}/doc/README.md ${release_dir}/doc/README.md.gz)
list(APPEND installed_docs ${release_dir}/doc/README.md.gz)
file(MAKE_DIRECTORY ${release_dir}/doc/screens)
# The programs' --help and manual pages name the installed documents (DOC_DIR).
target_compile_definitions(applyform_core PRIVATE VANTORNET_DOC_DIR="${DOC_DIR}")
target_compile_definitions(comicshow_core PRIVATE VANTORNET_DOC_DIR="${DOC_DIR}")

add_custom_target(release_files ALL
  DEPENDS ${man_pages} ${icons} ${release_dir}/changelog.gz ${installed_docs}
          ${release_dir}/doc/screens/README.md.gz)

install(TARGETS applyform comicshow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/applyform/applyform.desktop
              ${PROJECT_SOURCE_DIR}/comicshow/comicshow.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${release_dir}/copyright ${release_dir}/changelog.gz DESTINATION ${package_doc_dir})
install(FILES ${installed_docs} DESTINATION ${package_doc_dir})
install(FILES ${release_dir}/doc/screens/README.md.gz DESTINATION ${package_doc_dir}/screens)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screens/ DESTINATION ${package_doc_dir}/screens)

# The door's recipes (docs/door.md): the wrapper that gives each caller a directory of its
# own, and systemd socket activation, shipped but not enabled.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/door/applyform-door DESTINATION lib/applyform)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/door/applyform-door.socket
              ${PROJECT_SOURCE_DIR}/packaging/door/applyform-door@.service
        DESTINATION lib/systemd/system)

# make deb: cpack -G DEB in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantornet developers <devel@vantornet.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS-scene release of a mail network: application form and EGA comic show")
set(CPACK_PACKAGE_DESCRIPTION
    "Two programs from a 1990s BBS-scene release of the Vantornet mail network.\n"
    "applyform is the full-screen 80x25 text program in which a sysop applies to\n"
    "the network: an animated menu bar, five scrollable documents and a\n"
    "three-page form whose answers go into a code page 437 text file. It runs in\n"
    "a terminal, in a window of its own drawn as a VGA screen, as a BBS door\n"
    "(standard input and output, a DOOR32.SYS connection, telnet), or headless\n"
    "for scripted runs, screenshots and traces.\n"
    "comicshow is an EGA 640x350 16-colour piece with PC-speaker tones: a title\n"
    "card, a starfield and a one-panel comic, in a window with sound, or\n"
    "headless into PNG pictures and a WAV file.\n"
    "The same sources also build both programs as web pages (not packaged).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_THREADS 0)
include(CPack)
