// The program itself, started from its own entry function, and closed as soon as its window is up.
#include "app/form1.h"
#include "bench/close_on_start.h"

SIGIL_CLOSE_ON_START

int main(int, char**) { return WinMain(nullptr, nullptr, nullptr, 0); }
