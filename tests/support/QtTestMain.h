#pragma once

#include <QApplication>
#include <QTest>

#include <functional>
#include <map>
#include <string>

/// The widget tests are one program (views/WidgetTestMain.cpp): linking the whole application
/// into one program per test file took most of a fresh build. Each file still runs in a process
/// of its own, named by its file (`zw_widget_tests tst_CommitDialog -platform offscreen`), so one
/// file's windows, settings and leftovers never meet another's, and ctest runs the files side by
/// side as before. The program first takes any role the application's own children are started
/// in (the terminal's guard, git's credential helper), as the application does.
namespace WidgetTests {

using Entry = std::function<int(int argc, char *argv[])>;

inline std::map<std::string, Entry> &registry()
{
    static std::map<std::string, Entry> entries;
    return entries;
}

/// The file's name without folder and extension: the name the test is run by.
inline std::string nameOf(const char *file)
{
    std::string name(file);
    name = name.substr(name.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

inline bool add(const char *file, Entry entry)
{
    return registry().emplace(nameOf(file), std::move(entry)).second;
}

} // namespace WidgetTests

/// In place of QTEST_MAIN: what it does, run when the program is asked for this file.
#define ZW_QTEST_MAIN(TestObject)                                                                                    \
    namespace {                                                                                                      \
    [[maybe_unused]] const bool registered##TestObject = WidgetTests::add(__FILE__, [](int argc, char *argv[]) {      \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                           \
        QApplication app(argc, argv);                                                                                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                     \
        TestObject tc;                                                                                               \
        QTest::setMainSourcePath(__FILE__, QT_TESTCASE_BUILDDIR);                                                    \
        return QTest::qExec(&tc, argc, argv);                                                                        \
    });                                                                                                              \
    }
