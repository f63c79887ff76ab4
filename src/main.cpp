/*
 * Hands the command line to start_program and returns its result as the exit code.
 */
#include "frame/program.hpp"

int main(int argc, char** argv) {
  return squash::frame::start_program(argc, argv);
}
