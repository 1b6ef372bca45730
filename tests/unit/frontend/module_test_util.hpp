// Helpers of the include, use and resolution tests: a temporary directory
// tree of source files, environment settings restored after each test, and
// parsing a main file that lives in that tree.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "frontend/parse_entry.hpp"
#include "frontend/parser.hpp"

namespace ombrix::modtest {

// A fresh directory (mkdtemp), removed with everything below it.
class TempTree {
public:
    TempTree() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ombrix-mod-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    // Writes the file, making its directories.
    std::string write(const std::string& rel, const std::string& text) const {
        const std::string full = path(rel);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << text;
        return full;
    }
    void mkdir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }

private:
    std::string root_;
};

// Sets (or unsets, with nullopt) an environment variable for one scope.
class EnvSetting {
public:
    EnvSetting(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvSetting() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Parses `rel` of the tree as the program, its directory as the base.
inline ParseResult parseTreeFile(const TempTree& tree, const std::string& rel,
                                 Dialect d = dlDorrik) {
    const std::string full = tree.path(rel);
    std::ifstream in(full, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string dir = std::filesystem::path(full).parent_path().string();
    return parseSource(text, d, dir, false, full, false);
}

// The items that are functions, by name.
inline const Node* findFunction(const NodeRef& program, const std::string& name) {
    for (const NodeRef& n : program->items())
        if (n->kind() == nkFunctionDef && n->fnName() == name) return n.get();
    return nullptr;
}

inline int countFunctions(const NodeRef& program, const std::string& name) {
    int count = 0;
    for (const NodeRef& n : program->items())
        if (n->kind() == nkFunctionDef && n->fnName() == name) ++count;
    return count;
}

}  // namespace ombrix::modtest
