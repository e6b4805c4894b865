#include "app/form1.h"

int main(int, char**)
{
    // Command-line arguments change nothing: the window gets none of them.
    return WinMain(nullptr, nullptr, nullptr, 0);
}
