/*
 * Hands the command line to QuorvelMain and exits with its result.
 */
#include "Main.h"

int main(int argc, char **argv)
{
    return QuorvelMain(argc, argv);
}
