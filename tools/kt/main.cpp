// kt: the library's services from the command line. The commands live in kt_commands.
#include "Commands.h"

int main(int argc, char** argv) {
  return kt::Main(argc, argv);
}
