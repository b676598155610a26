// The runner program on Linux: everything lives in runRunner; the application code's entry point
// is the one of the application library.
#include "RunnerMain.h"
#include "entry/AppMain.h"

int main(int argc, char* argv[]) { return vornak::runner::runRunner(argc, argv, &vornak::appMain); }
