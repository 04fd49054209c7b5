#include "framework/gui/startup.h"

int main(int argc, char** argv) {
  return orva::KVT::Run(argc, argv);
}
