#include "UStartup.h"

#include "UApplication.h"
#include "UMain.h"

int RunProgram(int &argc, char **argv)
{
    TApplication app(argc, argv);
    TfrmMain mainWindow;
    frmMain = &mainWindow;
    mainWindow.show();
    const int rc = app.exec();
    frmMain = nullptr;
    return rc;
}
