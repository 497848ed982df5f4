// Crashes on purpose: a write through a null pointer.
#include <cstdio>

int main(int argc, char**) {
    std::puts("crash probe: writing through a null pointer");
    std::fflush(stdout);
    volatile int* target = nullptr;
    *target = argc;
    return 0;
}
