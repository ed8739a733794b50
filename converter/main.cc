// varno, the list converter: sets up the operator's language, installs the
// real host and runs the driver.
#include "common/host/language.h"
#include "converter/run.h"

int main(int argc, char** argv) {
  vk::SetUpLanguage();
  return vk::ConverterMain(argc, argv);
}
