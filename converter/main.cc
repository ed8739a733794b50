// varno, the list converter: installs the real host and runs the driver.
#include "converter/run.h"

int main(int argc, char** argv) { return vk::ConverterMain(argc, argv); }
