# bake_font(OUTPUT header FONT ttf PIXEL_SIZE n CELL_WIDTH w CELL_HEIGHT h ASCENT a
#           NAME symbol NAMESPACE ns)
# Generates a header holding the 256 glyphs of a ROM font outline in CP437 order.
function(bake_font)
  cmake_parse_arguments(BF "" "OUTPUT;FONT;PIXEL_SIZE;CELL_WIDTH;CELL_HEIGHT;ASCENT;NAME;NAMESPACE" "" ${ARGN})
  if(NOT EXISTS "${BF_FONT}")
    message(FATAL_ERROR "Font ${BF_FONT} not found: install Debian's fonts-pc (make setup)")
  endif()
  # In the browser build fontbake is the host's, imported from the native build.
  add_custom_command(
    OUTPUT ${BF_OUTPUT}
    COMMAND fontbake --font ${BF_FONT} --out ${BF_OUTPUT} --name ${BF_NAME}
            --namespace ${BF_NAMESPACE} --pixel-size ${BF_PIXEL_SIZE}
            --cell-width ${BF_CELL_WIDTH} --cell-height ${BF_CELL_HEIGHT} --ascent ${BF_ASCENT}
    DEPENDS fontbake ${BF_FONT}
    COMMENT "Rasterising ${BF_NAME} from ${BF_FONT}"
    VERBATIM)
endfunction()

set(PC_FONT_DIR /usr/share/fonts/pc CACHE PATH "Where Debian's fonts-pc keeps its outlines")
