// Program entry: the application, the one main form, the message loop.
#include "testPurgell.h"

#include "Application.h"
#include "DateTime.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    SetDesktopIdentity();
    // Dates and times in the user's formats.
    std::setlocale(LC_ALL, "");
    LoadFormatSettingsFromLocale();
    TfrmPurgellTest frmPurgellTest;
    frmPurgellTest.show();
    return application.exec();
}
