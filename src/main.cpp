#include "shell/app.h"

int main(int argc, char** argv) {
  return brivanta::shell::run_main(argc, argv);
}
