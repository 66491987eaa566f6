/*
 * Passes the process's arguments on and exits with zeltoMain's status.
 */
#include "ZeltoMain.h"

int main(int argc, char **argv)
{
    return zeltoMain(argc, argv);
}
