/*
 * Passes the command line to runZeltoWorks() and returns its exit code.
 */
#include "ApplicationMain.h"

int main(int argc, char **argv) { return runZeltoWorks(argc, argv); }
