# The modules' layering, checked on their sources: a file in src/<module> may include headers of
# its own module and of the layers below it, never of a layer above or of a sibling in its own
# layer. Run as
#   cmake -DSOURCE_DIR=<dir holding the module folders> -DLAYERS=<layers> -P check_layering.cmake
# LAYERS lists the layers from the bottom up, "|" between layers and "," between siblings, for
# example "platform|services|descriptions|audio|drawkit|catalog,editors|shell,tool". Every
# offending line is named; the script fails when there is one.
if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "check_layering.cmake needs -DSOURCE_DIR=... and -DLAYERS=...")
endif()

string(REPLACE "|" ";" layer_list "${LAYERS}")
set(rank 0)
set(modules "")
foreach(layer IN LISTS layer_list)
  string(REPLACE "," ";" members "${layer}")
  foreach(mod IN LISTS members)
    set(rank_${mod} ${rank})
    list(APPEND modules ${mod})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(faults "")
set(checked 0)
foreach(mod IN LISTS modules)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${mod}")
    string(APPEND faults "\n  ${mod}: no folder ${SOURCE_DIR}/${mod}")
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${mod}/*.h"
       "${SOURCE_DIR}/${mod}/*.hpp" "${SOURCE_DIR}/${mod}/*.cpp" "${SOURCE_DIR}/${mod}/*.cc")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_DIR}/${file}" includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][A-Za-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([A-Za-z0-9_]+)/.*$" "\\1" used
             "${line}")
      if(used STREQUAL mod OR NOT DEFINED rank_${used})
        continue()  # its own module, or not one of ours (Qt, the system)
      endif()
      if(rank_${used} GREATER rank_${mod})
        string(APPEND faults "\n  src/${file}: ${line}  (${used} is above ${mod})")
      elseif(rank_${used} EQUAL rank_${mod})
        string(APPEND faults "\n  src/${file}: ${line}  (${used} stands beside ${mod})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "A module includes a module it must not (layers, bottom up: ${LAYERS}):"
                      "${faults}")
endif()
message(STATUS "${checked} files of ${SOURCE_DIR}: every include goes to the module itself or a layer below")
