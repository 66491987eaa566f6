# The application's layers, each a library that sees only the folders it may use.
#
# A layer does not compile against app/: it gets an include root of its own under the build
# folder, `layers/<name>/tree/`, that holds real folders with one link per file of exactly what the
# layer may see, and its own sources are compiled through those links too. An include of
# another layer's header ("Services/AppServices.h", "../Services/AppServices.h", or a header's
# same-folder include of a neighbour left out) then names a file that is not there, and the
# build fails. Each root sits alone in a folder of its own, so that the way out of a source folder
# in the source tree ("../../cli/TextFile.h" from kit/Platform/) does not lead into another
# layer's root beside it. Real folders, not links to folders: the kernel resolves a ".." after a linked
# folder in the real tree, which would let a relative include out.
#
# zw_layer_root(<name> [BASE <folder>] [SOURCES] FOLDERS <folder>... [FILES <path>...] [EXCLUDE <path>...])
# sets <name>_ROOT to the root, made or brought up to date at configure time. The globs
# re-run the configuration when a file is added or removed, so the links follow. Paths are
# relative to BASE, app/ unless given; a root of another BASE links headers only (the kit's, for
# a layer that may use only part of it), unless SOURCES says that its own sources compile
# through it too (the kit's and the tool's own roots). A FOLDERS entry "." takes BASE's own files,
# not its subfolders.
function(zw_layer_root name)
  cmake_parse_arguments(arg "SOURCES" "BASE" "FOLDERS;FILES;EXCLUDE" ${ARGN})
  set(app ${PROJECT_SOURCE_DIR}/app)
  set(kinds *.h *.cpp)
  if(arg_BASE)
    set(app ${arg_BASE})
    if(NOT arg_SOURCES)
      set(kinds *.h)
    endif()
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${name}/tree)
  set(wanted ${arg_FILES})
  foreach(folder IN LISTS arg_FOLDERS)
    set(patterns ${kinds})
    if(folder STREQUAL ".")
      list(TRANSFORM patterns PREPEND ${app}/)
      file(GLOB found CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${app} ${patterns})
    else()
      # A folder that is not there would glob nothing and say nothing.
      if(NOT IS_DIRECTORY ${app}/${folder})
        message(FATAL_ERROR "zw_layer_root(${name}): no folder ${app}/${folder}")
      endif()
      list(TRANSFORM patterns PREPEND ${app}/${folder}/)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${app} ${patterns})
    endif()
    list(APPEND wanted ${found})
  endforeach()
  if(arg_EXCLUDE)
    list(REMOVE_ITEM wanted ${arg_EXCLUDE})
  endif()
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  foreach(rel IN LISTS present)
    if(NOT rel IN_LIST wanted)
      file(REMOVE ${root}/${rel})
    endif()
  endforeach()
  foreach(rel IN LISTS wanted)
    if(NOT EXISTS ${app}/${rel})
      message(FATAL_ERROR "zw_layer_root(${name}): ${app}/${rel} does not exist")
    endif()
    if(NOT IS_SYMLINK ${root}/${rel})
      get_filename_component(dir ${root}/${rel} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(RELATIVE_PATH target ${dir} ${app}/${rel})
      file(CREATE_LINK ${target} ${root}/${rel} SYMBOLIC)
    endif()
  endforeach()
  set(${name}_ROOT ${root} PARENT_SCOPE)
endfunction()

# zw_layer_sources(<out> <root> <folder>...): the layer's own sources, through its links; "."
# takes the root's own files only.
function(zw_layer_sources out root)
  set(files)
  foreach(folder IN LISTS ARGN)
    # The links were made from globs that already re-run the configuration.
    if(folder STREQUAL ".")
      file(GLOB found ${root}/*.cpp ${root}/*.h)
    else()
      file(GLOB_RECURSE found ${root}/${folder}/*.cpp ${root}/${folder}/*.h)
    endif()
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
