/*
 * Program entry: all work, and the exit code, come from RunTillora.
 */
#include "shell/Tillora.h"

int main(int argc, char** argv)
{
    return RunTillora(argc, argv);
}
