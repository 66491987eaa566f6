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

# zw_use_pch(target core|widgets)
function(zw_use_pch target kind)
  target_precompile_headers(${target} REUSE_FROM zw_pch_${kind})
endfunction()
