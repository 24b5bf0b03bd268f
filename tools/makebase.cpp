// makebase PATH: creates an empty base.mdb with its four tables at PATH.
// An existing file is never touched.
#include "Schema.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makebase PATH\n");
        return 2;
    }
    std::string error;
    if (!CreateBaseFile(argv[1], error)) {
        std::fprintf(stderr, "makebase: %s\n", error.c_str());
        return 1;
    }
    std::printf("makebase: created %s\n", argv[1]);
    return 0;
}
