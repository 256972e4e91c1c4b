#pragma once
// The event loop the runner's signals need in the tests of tools/.

#include <QCoreApplication>

namespace quellmar::test {

inline QCoreApplication& coreApp()
{
    static int argc = 1;
    static char name[] = "test_tools";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

} // namespace quellmar::test
