// arvex-example-image FILE: writes the sample image of examples/ to FILE (the example-image target runs it).
#include <cstdio>

#include "sim/box/example_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: arvex-example-image FILE\n", stderr);
        return 2;
    }
    const std::string text = sim::exampleImageHex();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
