# The layers of the program and the one rule between them, checked at every
# build before anything is compiled:
#
#   cmake -DCENTRO_SOURCE=DIR -DCENTRO_LAYERS=LAYER,LAYER,...
#         [-DCENTRO_CLOSED_FOLDERS=FOLDER,FOLDER,...] [-DCENTRO_STAMP=FILE]
#         -P check-layers.cmake
#
# The layers come from the build (CENTRO_LAYERS of CMakeLists.txt, the list
# that links the layers' libraries), from the bottom up, a layer of two
# folders written FOLDER+FOLDER; the program's today, under DIR/src:
#
#   1 arithmetic     the double's layout and the extended type
#   2 platform       the system's services, one implementation per system
#   3 compute        the passes, the sums and the centre
#   4 input, output  the console reader; the texts, sinks and report file
#   5 run            the entry and the dialogue
#
# A sub-folder is of the layer of its top folder (compute/blocked,
# compute/kernels and compute/team are compute). A file includes only
# headers of its own folder and of the layers below its own: never one of a
# layer above, nor one of the other folder of its layer (input and output
# know nothing of each other). The headers directly under
# src (the error numbers, the typed text) include nothing of the program and
# every layer may include them. A bare include ("platform_handle.h") is of
# the folder where a file of that name stands.
#
# A closed folder (CENTRO_CLOSED_FOLDERS: each system's folder of the
# platform) is included only by its own files and by those directly in the
# folder above it: platform.h includes its system's platform_handle.h, and
# nothing above the platform layer, nor another system, sees a system's own
# headers.
#
# Every violation is named, with the file, the include and the rule, and the
# check fails. With CENTRO_STAMP it writes that file when the tree keeps the
# rule, and FILE.d, the files it read, for the build to know when to check
# again.

if(NOT CENTRO_SOURCE)
  message(FATAL_ERROR "check-layers.cmake: give the source folder as -DCENTRO_SOURCE=DIR")
endif()
if(NOT CENTRO_LAYERS)
  message(FATAL_ERROR "check-layers.cmake: give the layers, from the bottom up, as -DCENTRO_LAYERS=LAYER,LAYER,...")
endif()
set(root "${CENTRO_SOURCE}/src")
string(REPLACE "," ";" centro_layers "${CENTRO_LAYERS}")
string(REPLACE "," ";" closed_folders "${CENTRO_CLOSED_FOLDERS}")

# The layer of each folder: its position in the list; and the list as the
# message of a violation names it.
set(level 0)
set(layer_names "")
foreach(layer IN LISTS centro_layers)
  math(EXPR level "${level} + 1")
  string(REPLACE "+" ";" members "${layer}")
  foreach(folder IN LISTS members)
    set(level_of_${folder} ${level})
  endforeach()
  string(REPLACE "+" ", " named "${layer}")
  list(APPEND layer_names "${named}")
endforeach()
list(JOIN layer_names " < " layer_order)

# The closed folder that holds a path relative to src, or "".
function(centro_closed_folder_of path out)
  set(${out} "" PARENT_SCOPE)
  foreach(closed IN LISTS closed_folders)
    string(LENGTH "${closed}/" length)
    string(SUBSTRING "${path}" 0 ${length} start)
    if(start STREQUAL "${closed}/")
      set(${out} "${closed}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The folder under src of a path relative to src; "" for a file directly
# under src.
function(centro_folder_of path out)
  string(FIND "${path}" "/" slash)
  if(slash EQUAL -1)
    set(${out} "" PARENT_SCOPE)
  else()
    string(SUBSTRING "${path}" 0 ${slash} folder)
    set(${out} "${folder}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE checked RELATIVE "${root}" "${root}/*.h" "${root}/*.cpp")
list(SORT checked)
set(names_of_files "")
foreach(file IN LISTS checked)
  get_filename_component(name "${file}" NAME)
  list(APPEND names_of_files "${name}=${file}")
endforeach()

set(violations "")
set(read "")
foreach(file IN LISTS checked)
  centro_folder_of("${file}" folder)
  list(APPEND read "${root}/${file}")
  if(folder STREQUAL "")
    set(own_level 0)
  elseif(DEFINED level_of_${folder})
    set(own_level ${level_of_${folder}})
  else()
    list(APPEND violations
      "src/${file}: its folder '${folder}' is no layer; add it to CENTRO_LAYERS in CMakeLists.txt")
    continue()
  endif()
  file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    if(included MATCHES "/")
      set(target "${included}")
    else()
      # A bare name: a header beside the file, under src, or of a platform.
      get_filename_component(here "${file}" DIRECTORY)
      set(target "")
      if(here AND EXISTS "${root}/${here}/${included}")
        set(target "${here}/${included}")
      else()
        foreach(entry IN LISTS names_of_files)
          if(entry MATCHES "^([^=]*)=(.*)$" AND CMAKE_MATCH_1 STREQUAL included)
            set(target "${CMAKE_MATCH_2}")
            break()
          endif()
        endforeach()
      endif()
      if(target STREQUAL "")
        continue()  # not a file of the program
      endif()
    endif()
    centro_folder_of("${target}" to)
    set(broken "")
    if(to STREQUAL "" OR to STREQUAL folder)
      if(own_level EQUAL 0 AND NOT to STREQUAL "")
        set(broken "a header directly under src includes nothing of the layers")
      endif()
    elseif(NOT DEFINED level_of_${to})
      continue()  # not a folder of the program
    elseif(own_level EQUAL 0)
      set(broken "a header directly under src includes nothing of the layers")
    elseif(level_of_${to} GREATER own_level)
      set(broken "${folder} may not include ${to}, a layer above its own")
    elseif(level_of_${to} EQUAL own_level)
      set(broken "${folder} may not include ${to}, the other folder of its layer")
    endif()
    if(broken STREQUAL "")
      centro_closed_folder_of("${target}" closed)
      if(closed)
        get_filename_component(here "${file}" DIRECTORY)
        get_filename_component(above "${closed}" DIRECTORY)
        if(NOT here STREQUAL closed AND NOT here STREQUAL above)
          set(broken "${closed} is closed: only its own files and those directly in ${above} include it")
        endif()
      endif()
    endif()
    if(NOT broken STREQUAL "")
      list(APPEND violations "src/${file} includes \"${included}\": ${broken}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  string(REPLACE ";" "\n  " listed "${violations}")
  message(FATAL_ERROR
    "${count} include(s) against the layers of the program "
    "(${layer_order}: a file includes only its own folder, the headers "
    "directly under src and the layers below its own; each system's folder "
    "of the platform only the platform; the rule is in "
    "cmake/check-layers.cmake):\n  ${listed}")
endif()

if(CENTRO_STAMP)
  set(depends "")
  foreach(path IN LISTS read)
    string(REPLACE " " "\\ " path "${path}")
    string(APPEND depends " \\\n  ${path}")
  endforeach()
  file(WRITE "${CENTRO_STAMP}.d" "${CENTRO_STAMP}:${depends}\n")
  file(TOUCH "${CENTRO_STAMP}")
endif()
