# Pictures and files of the library's "SelvoLib" tree.
#
# Every picture is drawn as SVG below resources/ui/lib/. Families that differ
# only by their state (normal, hovered, clicked, disabled, checked) come from
# one SVG template whose colour tokens (@INK@, @FACE@, ...) are filled in per
# state from the table in velmora_lib_state_tokens, so that all of them share
# the About dialog's colours. Cursors are drawn as glyph fragments that one
# cursor template outlines in white and fills in black, so that every cursor
# has the same weight and shows on light and dark pictures alike. PNGs are
# rendered from the filled-in SVGs at build time by velmora_assetgen.
#
# Include from resources/CMakeLists.txt after SRC, GEN and ROBOTO_DIR are set;
# it leaves the qrc entries in SELVOLIB_ENTRIES and the generated files in
# SELVOLIB_FILES.

set(LIB ${SRC}/ui/lib)
set(LIBGEN ${GEN}/SelvoLib)
set(SELVOLIB_ENTRIES "")
set(SELVOLIB_FILES "")

# A real CMYK colour profile from Debian's Ghostscript data (libgs-common).
set(VELMORA_CMYK_PROFILE /usr/share/color/icc/ghostscript/default_cmyk.icc
    CACHE FILEPATH "CMYK ICC profile compiled in as :/profile/cmyk.icc")
if(NOT EXISTS ${VELMORA_CMYK_PROFILE})
  message(FATAL_ERROR "${VELMORA_CMYK_PROFILE} not found: run scripts/install-deps.sh "
                      "(package libgs-common) or set VELMORA_CMYK_PROFILE")
endif()

# The colours of one state of a button family. The About dialog's look:
# dark teal at rest, the maker's red under the pointer, a solid red disc while
# pressed, a pale grey when disabled; "checked" shows the family's mark.
function(velmora_lib_state_tokens state checked)
  #            INK      DISC     DISC_OPACITY FACE_TOP FACE_BOTTOM EDGE     MARK
  if(state STREQUAL "normal")
    set(tokens "#054045;#054045;0;#ffffff;#e4ecec;#054045;#054045")
  elseif(state STREQUAL "hovered")
    set(tokens "#cc3333;#054045;0.10;#ffffff;#fbe1da;#cc3333;#cc3333")
  elseif(state STREQUAL "clicked")
    set(tokens "#ffffff;#b02a2a;1;#e2ccc6;#f6ebe8;#8f2424;#8f2424")
  elseif(state STREQUAL "disabled")
    set(tokens "#a3adae;#054045;0;#f4f4f4;#e9ebeb;#c2c9ca;#a3adae")
  else()
    message(FATAL_ERROR "unknown picture state ${state}")
  endif()
  # INK: the glyph; DISC / DISC_OPACITY: the round back of a hovered or
  # pressed glyph; FACE_TOP / FACE_BOTTOM: a button face's gradient; EDGE:
  # its border; MARK: a check mark or radio dot, shown at opacity CHECKED.
  list(GET tokens 0 INK)
  list(GET tokens 1 DISC)
  list(GET tokens 2 DISC_OPACITY)
  list(GET tokens 3 FACE_TOP)
  list(GET tokens 4 FACE_BOTTOM)
  list(GET tokens 5 EDGE)
  list(GET tokens 6 MARK)
  if(checked)
    set(CHECKED 1)
  else()
    set(CHECKED 0)
  endif()
  foreach(token INK DISC DISC_OPACITY FACE_TOP FACE_BOTTOM EDGE MARK CHECKED)
    set(${token} ${${token}} PARENT_SCOPE)
  endforeach()
endfunction()

# velmora_lib_asset(<tree path> <ART|CURSOR|FILE> <source> [SIZE <w>x<h>]
#                   [STATE <state>] [CHECKED] [ZLIB])
#   ART    <source> is an SVG template below lib/ (state tokens filled in)
#   CURSOR <source> is a glyph fragment below lib/cursors/
#   FILE   <source> is taken as it stands (an absolute path)
# A tree path ending in ".png" is rendered at SIZE; ".svg" keeps the
# template's own size.
function(velmora_lib_asset path kind source)
  cmake_parse_arguments(ARG "CHECKED;ZLIB" "SIZE;STATE" "" ${ARGN})
  set(out ${LIBGEN}/${path})
  get_filename_component(ext ${path} LAST_EXT)
  if(kind STREQUAL "FILE")
    set(file ${source})
  else()
    if(NOT ARG_STATE)
      set(ARG_STATE normal)
    endif()
    velmora_lib_state_tokens(${ARG_STATE} "${ARG_CHECKED}")
    string(REGEX REPLACE "\\.[a-z]+$" ".svg" svg ${out})
    if(ext STREQUAL ".png")
      string(REGEX REPLACE "\\.svg$" ".png.svg" svg ${svg})
    endif()
    if(kind STREQUAL "CURSOR")
      string(REGEX MATCH "^([0-9]+)x([0-9]+)$" size_ok "${ARG_SIZE}")
      set(W ${CMAKE_MATCH_1})
      set(H ${CMAKE_MATCH_2})
      set(OUTLINE 3)
      file(READ ${LIB}/cursors/${source}.glyph fragment)
      string(FIND "${fragment}" "<!--detail-->" split)
      if(split LESS 0)
        set(GLYPH "${fragment}")
        set(DETAIL "")
      else()
        string(SUBSTRING "${fragment}" 0 ${split} GLYPH)
        string(SUBSTRING "${fragment}" ${split} -1 DETAIL)
      endif()
      set(NAME ${source})
      configure_file(${LIB}/cursors/cursor.svg.in ${svg} @ONLY)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LIB}/cursors/${source}.glyph)
    else()
      configure_file(${LIB}/${source} ${svg} @ONLY)
    endif()
    if(ext STREQUAL ".png")
      string(REPLACE "x" ";" wh "${ARG_SIZE}")
      add_custom_command(
        OUTPUT ${out}
        COMMAND velmora_assetgen render ${svg} ${out} ${wh}
                ${ROBOTO_DIR}/Roboto-Regular.ttf ${ROBOTO_DIR}/Roboto-Bold.ttf
        DEPENDS velmora_assetgen ${svg}
        COMMENT "Drawing ${path}"
        VERBATIM)
      set(file ${out})
    else()
      set(file ${svg})
    endif()
  endif()
  set(attributes "")
  if(ARG_ZLIB)
    set(attributes " compression-algorithm=\"zlib\" threshold=\"0\"")
  endif()
  set(SELVOLIB_ENTRIES "${SELVOLIB_ENTRIES}    <file alias=\"${path}\"${attributes}>${file}</file>\n"
      PARENT_SCOPE)
  set(SELVOLIB_FILES ${SELVOLIB_FILES} ${file} PARENT_SCOPE)
endfunction()

# A state family: <folder>/<base><suffix>.<ext> for each "suffix=state" pair.
function(velmora_lib_family folder base ext template size)
  foreach(pair ${ARGN})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 suffix)
    list(GET pair 1 state)
    set(checked "")
    if(state MATCHES "^(.*)\\+checked$")
      set(state ${CMAKE_MATCH_1})
      set(checked CHECKED)
    endif()
    if(suffix STREQUAL "-")
      set(suffix "")
    endif()
    velmora_lib_asset(${folder}/${base}${suffix}.${ext} ART ${template} SIZE ${size} STATE ${state} ${checked})
  endforeach()
  set(SELVOLIB_ENTRIES "${SELVOLIB_ENTRIES}" PARENT_SCOPE)
  set(SELVOLIB_FILES ${SELVOLIB_FILES} PARENT_SCOPE)
endfunction()

include(${LIB}/SelvoLibList.cmake)
