#include "Unit1.h"
#include "controls/Application.h"

int main(int argc, char** argv) {
    pagewright::TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Pagewright®"));
    // Lets the desktop match the window to its menu entry and icon.
    application.setDesktopFileName(QStringLiteral("org.pagewright.Pagewright"));
    pagewright::TForm1 Form1;
    Form1.show();
    application.exec();
    return 0;
}
