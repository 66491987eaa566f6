#pragma once

#include <Platform/HelperModes.h>

#include <QApplication>
#include <QTest>
#include <optional>

/// QTEST_MAIN for a widget test whose windows start children through this program itself (the
/// terminal's guard, git's credential helper): started in such a role, the test program takes
/// it, as the application does, before any application object.
#define ZW_QTEST_MAIN(TestObject)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (const std::optional<int> exitCode = HelperModes::run(argc, argv))                      \
            return *exitCode;                                                                      \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        QTEST_MAIN_SETUP()                                                                         \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
