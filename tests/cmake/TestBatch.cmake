# Run in script mode at build time: writes OUTPUT, one compile unit for a batch of test units.
# Each unit is included inside a namespace of its own (within an anonymous one), so that the
# file-local names, using-directives and fixtures of neighbouring units never meet and every
# test keeps internal linkage as before. The headers the units include come first, at file
# scope, so that their own inclusion inside the namespace finds them already included: a unit's
# includes stand at its top, none of them conditional.
#   SOURCES  the units, '|'-separated absolute paths
#   OUTPUT   the file to write (left untouched when its content would not change)
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" sources "${SOURCES}")
set(headers)
set(units)
set(n 0)
foreach(source IN LISTS sources)
  get_filename_component(dir "${source}" DIRECTORY)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    # A quoted include found next to the unit is named by its full path: the batch file lives
    # elsewhere.
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(near "${dir}/${CMAKE_MATCH_1}")
      if(EXISTS "${near}")
        set(line "#include \"${near}\"")
      endif()
    endif()
    if(NOT line IN_LIST headers)
      list(APPEND headers "${line}")
    endif()
  endforeach()
  string(APPEND units "namespace { namespace batch_unit_${n} {\n#include \"${source}\"\n} }\n")
  math(EXPR n "${n} + 1")
endforeach()

list(JOIN headers "\n" header_lines)
set(text "// Generated from ${n} test units; see tests/cmake/TestBatch.cmake.\n${header_lines}\n\n${units}")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
