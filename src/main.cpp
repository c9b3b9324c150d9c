// The program's entry: everything happens in the interpreter.
#include "interp/startup.h"

int main(int argc, char** argv) { return zem::program_main(argc, argv); }
