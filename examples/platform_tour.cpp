// A client's first steps on the platform stand-in.
#include <cstdio>

#include "quillform/oleauto.h"

int main() {
    std::printf("Quillform platform stand-in: VARIANT is %zu bytes\n", sizeof(VARIANT));
    return 0;
}
