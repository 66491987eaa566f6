# The build number the programs show beside their version ("Version 1.0.0 (v1.0-12-g3f2a1bc)").
#
# ZW_BUILD_NUMBER, when set (a packager's own number), is used as given. Otherwise it is what
# `git describe --tags --always` says of the source tree at configure time; without git or
# outside a repository, the plain number 0.
#
# Included from the project: zw_build_number(<var>) sets <var> and makes a new commit or a
# checkout reconfigure, so the number follows the tree. Run as a script
# (cmake -DSOURCE_DIR=... [-DZW_BUILD_NUMBER=...] -P ZwBuildNumber.cmake) it prints the number.

function(zw_build_number out source_dir)
  if(NOT "${ZW_BUILD_NUMBER}" STREQUAL "")
    set(${out} "${ZW_BUILD_NUMBER}" PARENT_SCOPE)
    return()
  endif()
  set(number 0)
  find_program(ZW_GIT_PROGRAM git)
  if(ZW_GIT_PROGRAM)
    execute_process(COMMAND ${ZW_GIT_PROGRAM} -C ${source_dir} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    # Only the tree's own repository: a tarball unpacked inside some other repository has none.
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source_dir}" source_real)
    endif()
    if(NOT failed AND top STREQUAL source_real)
      execute_process(COMMAND ${ZW_GIT_PROGRAM} -C ${source_dir} describe --tags --always
                      OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
      if(NOT failed AND NOT described STREQUAL "")
        set(number "${described}")
      endif()
      if(CMAKE_PROJECT_NAME)
        # The reflog of HEAD changes with every commit, checkout and reset.
        execute_process(COMMAND ${ZW_GIT_PROGRAM} -C ${source_dir} rev-parse --path-format=absolute --git-path logs/HEAD
                        OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(head_log AND EXISTS "${head_log}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
        endif()
      endif()
    endif()
  endif()
  set(${out} "${number}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  zw_build_number(number "${SOURCE_DIR}")
  message("${number}")
endif()
