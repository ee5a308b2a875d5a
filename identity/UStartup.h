#pragma once

// The program's start-up block: makes the windows in their order and runs the loop.
int RunProgram(int &argc, char **argv);
