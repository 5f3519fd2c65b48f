#pragma once

#include "controls/Application.h"

#include <QTest>

// A Qt test program's entry: the application object first, titled as the program titles it, so
// error boxes and keyboard rules behave as in the program.
#define PAGEWRIGHT_QT_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char** argv) {                                                              \
        pagewright::TApplication application(argc, argv);                                          \
        application.SetTitle(QStringLiteral("Pagewright®"));                                       \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
