/*
 * The constructor makes a fresh directory through mkdtemp and the destructor removes it
 * recursively; write and path both resolve names inside that directory.
 */
#pragma once
// A temporary folder for DD fixtures, removed with the object.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class DDFiles {
public:
    DDFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "test_dd.XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the buffer in place, so the name is kept only after it
        // succeeds.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~DDFiles() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    DDFiles(const DDFiles&) = delete;
    DDFiles& operator=(const DDFiles&) = delete;

    // Writes bytes exactly as given and returns the file's path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed open also leaves the stream failed, so this one check covers both the open and
        // the write.
        if (!out) throw std::runtime_error("cannot write " + p);
        return p;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};
