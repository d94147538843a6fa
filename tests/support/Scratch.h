// SPDX-License-Identifier: MIT

#pragma once

// A folder of its own for one test.

#include <string>

// A new folder under $TMPDIR (or /tmp) whose name starts with Prefix,
// removed with everything in it.
class TScratchDir {
public:
    explicit TScratchDir(const std::string& Prefix = "tandemo");
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::string& Path() const { return Folder; }

private:
    std::string Folder;
};

// The whole content of File, empty when it cannot be read.
std::string ReadFile(const std::string& File);
