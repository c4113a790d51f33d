// Writing one seed of a corpus, for the seed programs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Writes bytes to dir/name; false, with a line on the error output, when the
// file cannot be written whole.
inline bool writeSeedFile(const std::string& dir, const std::string& name, const std::vector<unsigned char>& bytes)
{
    const std::string path = dir + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
