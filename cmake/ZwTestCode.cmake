# The tests' own code is compiled for the compiler's speed, not the code's: optimising thousands
# of generated test bodies took over half of a clean build, and a test spends its time waiting on
# git and the code under test, which stays optimised in the layers' libraries.
#
# Sanitized builds (CI) keep one set of flags for everything, -Og (CMakeLists.txt says why): the
# tests' code at -O0 made the suite on two cores run 415 s instead of 338, most likely because a
# test program's objects come first in its link, so their copies of the templates and inline
# functions the libraries share are the ones every caller runs.
#
# There are no precompiled headers. Qt's umbrella headers made them 270 and 370 MB, and every
# compiler maps and reads one whole: with eight compilers at once the machine spent its time on
# memory, not code, and a clean build on eight cores took 370 s with them and 250 s without. A lean
# one (a dozen Qt classes, GoogleTest) was still 160 MB and saved a test batch 1 to 4 s of the 8 to
# 11 it took to make: less than one per cent of the build (docs/BUILD-CHECKS.md).
set(ZW_TEST_COMPILE_OPTIONS "")
if(NOT ZW_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  set(ZW_TEST_COMPILE_OPTIONS -O0 -g1)
endif()

# zw_test_code(target): a test program's or a test library's own sources take the tests' flags.
function(zw_test_code target)
  if(ZW_TEST_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${ZW_TEST_COMPILE_OPTIONS})
  endif()
endfunction()
