#pragma once
// A fresh temporary folder, removed with everything in it when the object goes.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

class TempDir {
public:
    // A name no one else holds: create_directory fails on an existing one
    // (mkdtemp's rule, also where there is no mkdtemp).
    TempDir() {
        const auto base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            const auto candidate = base / (std::string("devicescanner-test.") + suffix);
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                dir_ = candidate;
                return;
            }
            if (ec) break;
        }
        throw std::runtime_error("cannot make a temporary folder");
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    // The path of a file in the folder, written as the scan writes the paths
    // of the folders it lists (the platform's own separators), so that tests
    // can match messages.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The folder as MatchDDtoDevice takes it: with a trailing separator.
    std::string folder() const { return dir_.string() + "/"; }

    // Writes the bytes exactly as given (replacing the file) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + p);
        return p;
    }

private:
    std::filesystem::path dir_;
};
