// SPDX-License-Identifier: MIT

#include "support/Scratch.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Keeps a uniquely named folder for as long as its object lives, and reads whole files back.
// mkdtemp fills in the X's in place, so the pattern becomes the path.
TScratchDir::TScratchDir(const std::string& Prefix)
{
    const char* Base = std::getenv("TMPDIR");
    std::string Pattern =
        std::string(Base != nullptr && *Base != 0 ? Base : "/tmp") + "/" + Prefix + "-XXXXXX";
    if (mkdtemp(Pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder from " + Pattern);
    Folder = Pattern;
}

TScratchDir::~TScratchDir()
{
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code Error;
    std::filesystem::remove_all(Folder, Error);
}

// A file that cannot be opened gives an empty string, just as an empty one does.
std::string ReadFile(const std::string& File)
{
    std::ifstream In(File, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}
