/*
 * Passes the arguments to start_program, whose result becomes the exit status.
 */
#include "app/program.hpp"

int main(int argc, char** argv) {
  return squash::app::start_program(argc, argv);
}
