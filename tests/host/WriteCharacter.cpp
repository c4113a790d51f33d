// write_character PATH: writes the red-square character, enciphered as hosts
// receive it, for the host program to load.
#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"
#include "support/ArchiveBuilder.h"
#include "support/RedSquareCharacter.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_character PATH\n");
        return 2;
    }
    ArchiveBuilder data;
    buildRedSquareCharacter(data);
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    const std::vector<unsigned char> image = data.image(&filter);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "write_character: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
