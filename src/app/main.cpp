/*
 * Passes the command line to runProgram, whose result becomes the exit code.
 */
#include "app/run_modes.h"

int main(int argc, char** argv) { return s2p::runProgram(argc, argv); }
