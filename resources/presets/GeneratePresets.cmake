# Writes the built-in preset file from the preset table.
#   cmake -DTABLE=<builtin_presets.csv> -DOUTPUT=<builtin.xml> -P GeneratePresets.cmake
#
# Every preset gets the 29 "Param" entries of the file format: group starts
# (CT 11), values (CT 8) and group ends (CT 12). Values come from the table's
# columns; entries 23-25 are image entries that nothing reads and are
# written as 0; a table value marked * is left without a "Value".

cmake_policy(VERSION 3.20)

if(NOT TABLE OR NOT OUTPUT)
  message(FATAL_ERROR "GeneratePresets.cmake needs -DTABLE=... and -DOUTPUT=...")
endif()

# id;CT;label for the 29 entries, in file order.
set(entries
  "1|11|Image"
  "2|8|Region"
  "3|8|Gradient level"
  "4|8|Factor"
  "5|8|Tolerance stroke"
  "6|8|Finishing"
  "7|8|Relief"
  "8|8|Vivid stroke"
  "9|8|Seed"
  "10|12|"
  "11|11|Strokes"
  "12|8|Thickness stroke"
  "13|8|Length stroke"
  "14|8|Min lenght stroke"
  "15|8|Thickness hair"
  "16|8|Density hair"
  "17|8|Spread stroke"
  "18|12|"
  "19|11|Abstract"
  "20|8|Stroke hue"
  "21|8|Stroke saturation"
  "22|8|Stroke luminance"
  "23|8|Image hue"
  "24|8|Image saturation"
  "25|8|Image luminance"
  "26|8|Deformation amount"
  "27|8|Deformation detail"
  "28|8|Deformation random"
  "29|12|")
set(expected_header "name;2;3;4;5;6;7;8;9;12;13;14;15;16;17;20;21;22;26;27;28")

function(xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS "${TABLE}" lines ENCODING UTF-8)
set(header "")
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PresetList>\n")
set(count 0)
set(line_no 0)
foreach(line IN LISTS lines)
  math(EXPR line_no "${line_no} + 1")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REPLACE "," ";" cells "${line}")
  if(header STREQUAL "")
    set(header "${cells}")
    if(NOT header STREQUAL expected_header)
      message(FATAL_ERROR "${TABLE}:${line_no}: unexpected header '${line}'")
    endif()
    continue()
  endif()
  list(LENGTH cells ncells)
  if(NOT ncells EQUAL 21)
    message(FATAL_ERROR "${TABLE}:${line_no}: expected 21 cells, found ${ncells}")
  endif()
  list(GET cells 0 name)
  if(name STREQUAL "")
    message(FATAL_ERROR "${TABLE}:${line_no}: empty preset name")
  endif()
  # Table values by file id.
  set(col 1)
  foreach(id 2 3 4 5 6 7 8 9 12 13 14 15 16 17 20 21 22 26 27 28)
    list(GET cells ${col} cell)
    if(NOT cell MATCHES "^-?[0-9]+\\*?$")
      message(FATAL_ERROR "${TABLE}:${line_no}: value '${cell}' for id ${id} is not an integer")
    endif()
    set(value_${id} "${cell}")
    math(EXPR col "${col} + 1")
  endforeach()
  set(value_23 0)
  set(value_24 0)
  set(value_25 0)

  xml_escape(ename "${name}")
  string(APPEND xml "  <Preset Name=\"${ename}\" P=\"VelmoraVideo\">\n")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 id)
    list(GET parts 1 ct)
    list(LENGTH parts nparts)
    set(label "")
    if(nparts GREATER 2)
      list(GET parts 2 label)
    endif()
    if(ct EQUAL 8 AND NOT value_${id} MATCHES "\\*$")
      string(APPEND xml "    <Param Id=\"${id}\" CT=\"${ct}\" Name=\"${label}\" Value=\"${value_${id}}\"/>\n")
    else()
      string(APPEND xml "    <Param Id=\"${id}\" CT=\"${ct}\" Name=\"${label}\"/>\n")
    endif()
  endforeach()
  string(APPEND xml "  </Preset>\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND xml "</PresetList>\n")

if(count EQUAL 0)
  message(FATAL_ERROR "${TABLE}: no presets")
endif()
file(WRITE "${OUTPUT}" "${xml}")
