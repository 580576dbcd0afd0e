# Removes what `cmake --install` wrote, run as `cmake --build <build> --target uninstall` (with the
# same DESTDIR, if any): every file of the install manifest, then the folders the install made
# (recorded in install_folders.txt as it began) once they are empty, so that the prefix is left as
# it was. The MIME database is rebuilt when other packages remain in its folder; when ours was the
# last, the database built from it goes too.
#
# Variables: MANIFEST, FOLDERS (the two lists, one path a line, absolute, DESTDIR included) and
# UPDATE_MIME_DATABASE (the program, or empty). The MIME folder is the one the manifest's package
# went into, whatever prefix the install was given.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (run cmake --install first).")
endif()

file(STRINGS "${MANIFEST}" installed)
set(made)
if(EXISTS "${FOLDERS}")
  file(STRINGS "${FOLDERS}" made)
endif()

set(parents)
set(mime)
foreach(file IN LISTS installed)
  if(file MATCHES "^(.*)/packages/yarrowfen-pro\\.xml$")
    set(mime "${CMAKE_MATCH_1}")
  endif()
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
  cmake_path(GET file PARENT_PATH parent)
  list(APPEND parents "${parent}")
endforeach()

# The database built from the packages: rebuilt from those that remain, or gone with the last one.
# A staged install (DESTDIR) built none: its package leaves that to the packager.
if("$ENV{DESTDIR}" STREQUAL "" AND mime AND IS_DIRECTORY "${mime}")
  file(GLOB packages "${mime}/packages/*.xml")
  if(packages)
    if(UPDATE_MIME_DATABASE)
      execute_process(COMMAND "${UPDATE_MIME_DATABASE}" "${mime}" OUTPUT_QUIET ERROR_QUIET)
      # It leaves the folder of a media type that only our package had ("image"), empty.
      file(GLOB kinds LIST_DIRECTORIES true "${mime}/*")
      foreach(kind IN LISTS kinds)
        file(GLOB left LIST_DIRECTORIES true "${kind}/*" "${kind}/.*")
        if(IS_DIRECTORY "${kind}" AND NOT IS_SYMLINK "${kind}" AND NOT left AND NOT kind STREQUAL "${mime}/packages")
          file(REMOVE_RECURSE "${kind}")  # empty
        endif()
      endforeach()
    endif()
  else()
    file(GLOB database LIST_DIRECTORIES true "${mime}/*")
    list(REMOVE_ITEM database "${mime}/packages")
    if(database)
      message(STATUS "Removing the MIME database built from the package: ${mime}")
      file(REMOVE_RECURSE ${database})
    endif()
    list(APPEND parents "${mime}/packages")
  endif()
endif()

# A folder goes when it is empty and the install made it, or made a folder holding it (inside a
# folder of ours, everything is ours); parents are tried after their children.
set(candidates)
foreach(folder IN LISTS parents)
  while(NOT folder STREQUAL "/" AND NOT folder STREQUAL "")
    list(APPEND candidates "${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES candidates)
list(SORT candidates ORDER DESCENDING)
foreach(folder IN LISTS candidates)
  set(ours FALSE)
  foreach(top IN LISTS made)
    cmake_path(IS_PREFIX top "${folder}" NORMALIZE inside)
    if(inside)
      set(ours TRUE)
    endif()
  endforeach()
  if(NOT ours OR NOT IS_DIRECTORY "${folder}" OR IS_SYMLINK "${folder}")
    continue()
  endif()
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(NOT left)
    message(STATUS "Removing: ${folder}")
    file(REMOVE_RECURSE "${folder}")  # empty: nothing but the folder goes
  endif()
endforeach()

# What the records said is done with: a later install records afresh what it makes.
file(REMOVE "${FOLDERS}")
