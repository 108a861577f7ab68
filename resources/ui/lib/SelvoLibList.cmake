# Every file of the "SelvoLib" tree, with its source and size.

set(press_states "-normal=normal" "-normal-hovered=hovered" "-normal-clicked=clicked")

# About dialog buttons; the close button's pictures are stored compressed.
foreach(state "" "-hovered" "-clicked")
  velmora_lib_asset(about/selvo-normal${state}.svg FILE ${SRC}/ui/about/selvo-normal${state}.svg)
  velmora_lib_asset(about/close-normal${state}.svg FILE ${SRC}/ui/about/close-normal${state}.svg ZLIB)
endforeach()
velmora_lib_family(about cancel svg about/cancel.svg 24x24 ${press_states})
velmora_lib_family(about download-pak svg about/download-pak.svg 24x24 ${press_states})

# Push-button and radio-button faces of the About dialog.
velmora_lib_family(about/about push_button png about/push_button.svg 96x28
  "-=normal" "_hover=hovered" "_clicked=clicked" "_disabled=disabled")
velmora_lib_family(about/about radiobutton png about/radiobutton.svg 16x16
  "_normal=normal" "_hover=hovered" "_clicked=clicked" "_disabled=disabled"
  "_normal_checked=normal+checked" "_hover_checked=hovered+checked"
  "_clicked_checked=clicked+checked" "_disabled_checked=disabled+checked")

# Cursors: 32 x 32 unless the name says otherwise. Names with both a PNG and
# an SVG draw both from one glyph.
set(cursors_png_svg EyeDrop_frame crop_cursor disabled_tool move_cursor move_cursor_cut
    move_pivot_cursor rotate_cursor size_bdiag_cursor size_fdiag_cursor size_hor_cursor
    size_ver_cursor skew_bdiag_cursor skew_fdiag_cursor skew_hor_cursor skew_ver_cursor)
set(cursors_png Dragging_32x32 EyeDropAdd_32x32 EyeDropSub_32x32 EyeDrop_32x32 HandClose HandOpen
    LinePen_32x32 MagicWand_32x32 ZoomIn ZoomNone ZoomOut ibeam_cursor paint_bucket_32x32 pen_cursor
    zoom)
set(cursors_svg copy_cursor cur_add_point cur_circle cur_close_line cur_del_point cur_edit_point
    cur_element cur_freehand cur_move_point cur_persp_crop cur_poligon cur_round_rectangle cur_square
    cur_star split_hor_copy_cursor split_hor_cursor split_ver_copy_cursor split_ver_cursor)
foreach(name ${cursors_png_svg} ${cursors_png})
  velmora_lib_asset(cursors/${name}.png CURSOR ${name} SIZE 32x32)
endforeach()
foreach(name ${cursors_png_svg} ${cursors_svg})
  velmora_lib_asset(cursors/${name}.svg CURSOR ${name} SIZE 32x32)
endforeach()
foreach(name move_select_16x16 sizeall_16x16 text_create_16x16 text_edit_16x16)
  velmora_lib_asset(cursors/${name}.png CURSOR ${name} SIZE 16x16)
endforeach()

# Language flags, 3:2.
foreach(code de en es fr it jp pt ru sp)
  velmora_lib_asset(flags/flag_${code}.png ART flags/flag_${code}.svg SIZE 24x16)
endforeach()

# The open Roboto family from Debian's fonts-roboto-unhinted.
foreach(font Roboto-Regular.ttf Roboto-Bold.ttf)
  velmora_lib_asset(fonts/${font} FILE ${ROBOTO_DIR}/${font})
endforeach()

# Images. The watermark is not used by the program.
velmora_lib_asset(images/NotFound.png ART images/NotFound.svg SIZE 128x128)
velmora_lib_asset(images/selvo-logo.png ART images/selvo-logo.svg SIZE 200x60)
velmora_lib_asset(images/selvo_logo.png ART images/selvo_logo.svg SIZE 64x64)
velmora_lib_asset(images/clock.png ART images/clock.svg SIZE 24x24)
velmora_lib_asset(images/flickr_logo.png ART images/flickr_logo.svg SIZE 96x32)
velmora_lib_asset(images/watermark.png ART images/watermark.svg SIZE 256x128)
# The busy spinner: twelve frames of one template, turned a step each.
set(loader_frames "")
foreach(step RANGE 11)
  math(EXPR ANGLE "${step} * 30")
  configure_file(${LIB}/images/loader.svg ${LIBGEN}/images/loader-${step}.svg @ONLY)
  list(APPEND loader_frames ${LIBGEN}/images/loader-${step}.svg)
endforeach()
add_custom_command(
  OUTPUT ${LIBGEN}/images/loader.gif
  COMMAND velmora_assetgen gif ${LIBGEN}/images/loader.gif 32 32 80 "#f4f4f4" ${loader_frames}
  DEPENDS velmora_assetgen ${loader_frames}
  COMMENT "Drawing images/loader.gif"
  VERBATIM)
velmora_lib_asset(images/loader.gif FILE ${LIBGEN}/images/loader.gif)

# Pictures of the library's widgets: brush bars, colour-slider thumbs, tool
# buttons in their states, print layouts and pins.
set(BRUSH_COLOUR "#2f6fb0")
velmora_lib_asset(png/Blue_brush.png ART png/brush.svg SIZE 48x12)
set(BRUSH_TURN "rotate(0 6 6)")
velmora_lib_asset(png/Left_brush.png ART png/brush_end.svg SIZE 12x12)
set(BRUSH_TURN "rotate(180 6 6)")
velmora_lib_asset(png/Right_brush.png ART png/brush_end.svg SIZE 12x12)
set(BRUSH_COLOUR "#8d9899")
velmora_lib_asset(png/Grey_brush.png ART png/brush.svg SIZE 48x12)
velmora_lib_asset(png/Slider_brush.png ART png/Slider_brush.svg SIZE 16x16)
velmora_lib_asset(png/ColorSliderThumb.png ART png/ColorSliderThumb.svg SIZE 12x10)
velmora_lib_asset(png/ColorSliderThumb3x.png ART png/ColorSliderThumb.svg SIZE 36x30)
velmora_lib_asset(png/ThumbnailsView.png ART png/ThumbnailsView.svg SIZE 24x24)
velmora_lib_asset(png/Warning.png ART png/Warning.svg SIZE 32x32)
velmora_lib_asset(png/bkgr.png ART png/bkgr.svg SIZE 16x16)
velmora_lib_asset(png/circle.png ART png/circle.svg SIZE 16x16)
velmora_lib_asset(png/go-next-24.png ART png/go-next.svg SIZE 24x24)
velmora_lib_asset(png/go-next-32.png ART png/go-next.svg SIZE 32x32)
velmora_lib_asset(png/palette.png ART png/palette.svg SIZE 24x24)
set(hot_states "-hot=hovered" "-normal=normal" "-pressed=clicked")
foreach(name minus pause plus)
  velmora_lib_family(png ${name} png png/${name}.svg 24x24 ${hot_states})
endforeach()
foreach(name undo redo)
  velmora_lib_family(png ${name} png png/${name}.svg 24x24 "-disabled=disabled" ${hot_states})
endforeach()
velmora_lib_asset(png/preset_delete-normal.png ART png/preset_delete.svg SIZE 24x24)
velmora_lib_asset(png/preset_save-normal.png ART png/preset_save.svg SIZE 24x24)
foreach(layout 1 2 3 4 5 6 7 8 9 album chain portrait)
  velmora_lib_asset(png/print-${layout}.png ART png/print-${layout}.svg SIZE 24x24)
endforeach()
velmora_lib_asset(png/pin_01.png ART png/pin_01.svg SIZE 16x16)
velmora_lib_asset(png/pin_02.png ART png/pin_02.svg SIZE 16x16)
velmora_lib_asset(png/pin_02.svg ART png/pin_02.svg)
foreach(name pin_cur unpin_cur)
  velmora_lib_asset(png/${name}.png CURSOR ${name} SIZE 32x32)
  velmora_lib_asset(png/${name}.svg CURSOR ${name} SIZE 32x32)
endforeach()

# The gallery panel's buttons.
velmora_lib_asset(png/gallery/back_user-normal.svg ART gallery/back_user.svg)
velmora_lib_family(png/gallery delete svg gallery/delete.svg 24x24 ${press_states})
velmora_lib_asset(png/gallery/heart.svg ART gallery/heart.svg)
velmora_lib_family(png/gallery liked svg gallery/liked.svg 24x24
  "-normal=normal" "-normal-hovered=hovered" "-checked=normal+checked")
velmora_lib_family(png/gallery settings svg gallery/settings.svg 24x24 ${press_states})
velmora_lib_asset(png/gallery/warning-normal.svg ART gallery/warning.svg)

velmora_lib_asset(profile/cmyk.icc FILE ${VELMORA_CMYK_PROFILE})
