# Two sets of precompiled Qt headers, each built once and reused by every target of its kind:
# `core` (QtCore) for the kit, the tool, the layers below the views and the GoogleTest programs, `widgets` (QtCore,
# QtGui, QtWidgets) for the widgets and their tests. Those layers take `core` on purpose: a widget
# header must keep failing to compile there. The flags that decide whether GCC accepts a
# precompiled header (sanitizers, -fPIC, the defines Qt's headers test) are the same in every
# target; the per-target defines (QT_*_LIB, ZW_SOURCE_DIR, …) do not appear in these headers.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/zw_pch.cpp CONTENT "// Carries the shared precompiled headers.\n")

add_library(zw_pch_core OBJECT ${PROJECT_BINARY_DIR}/zw_pch.cpp)
target_link_libraries(zw_pch_core PRIVATE Qt6::Core)
target_precompile_headers(zw_pch_core PRIVATE <QtCore/QtCore>)

add_library(zw_pch_widgets OBJECT ${PROJECT_BINARY_DIR}/zw_pch.cpp)
target_link_libraries(zw_pch_widgets PRIVATE Qt6::Widgets)
target_precompile_headers(zw_pch_widgets PRIVATE <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)

# The tests' own code is compiled for the compiler's speed, not the code's: optimising thousands
# of generated test bodies took over half of a clean build, and a test spends its time waiting on
# git and the code under test, which stays optimised in the layers' libraries. Sanitized builds
# (CI) keep one set of flags for everything.
set(ZW_TEST_COMPILE_OPTIONS "")
if(NOT ZW_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  set(ZW_TEST_COMPILE_OPTIONS -O0 -g1)
endif()
if(ZW_TEST_COMPILE_OPTIONS)
  # A precompiled header serves only a compiler run with its optimisation flags.
  add_library(zw_pch_core_tests OBJECT ${PROJECT_BINARY_DIR}/zw_pch.cpp)
  target_link_libraries(zw_pch_core_tests PRIVATE Qt6::Core)
  target_compile_options(zw_pch_core_tests PRIVATE ${ZW_TEST_COMPILE_OPTIONS})
  target_precompile_headers(zw_pch_core_tests PRIVATE <QtCore/QtCore>)

  add_library(zw_pch_widgets_tests OBJECT ${PROJECT_BINARY_DIR}/zw_pch.cpp)
  target_link_libraries(zw_pch_widgets_tests PRIVATE Qt6::Widgets)
  target_compile_options(zw_pch_widgets_tests PRIVATE ${ZW_TEST_COMPILE_OPTIONS})
  target_precompile_headers(zw_pch_widgets_tests PRIVATE <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)
endif()

# zw_use_pch(target core|widgets)
function(zw_use_pch target kind)
  target_precompile_headers(${target} REUSE_FROM zw_pch_${kind})
endfunction()

# zw_test_code(target core|widgets): a test program's or a test library's own sources take the
# tests' flags and the precompiled headers made with them.
function(zw_test_code target kind)
  if(ZW_TEST_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${ZW_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${target} REUSE_FROM zw_pch_${kind}_tests)
  else()
    zw_use_pch(${target} ${kind})
  endif()
endfunction()
