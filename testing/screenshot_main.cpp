#include "ApplicationMain.h"
#include "ScreenshotActions.h"

// The desktop application with the screenshot actions attached; scripts/screenshot runs this.
int main(int argc, char **argv) { return runZeltoWorks(argc, argv, ScreenshotActions::install); }
