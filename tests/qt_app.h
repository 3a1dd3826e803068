// The one QApplication of a test program: made on first use, named after the program, and left
// to the process end, as Qt wants it destroyed last. Widget tests call it before any widget.
#pragma once

#include <QApplication>

#include <cerrno>

inline QApplication* EnsureQApp() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    return new QApplication(argc, argv);
}
