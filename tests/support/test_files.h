// Reading files and running commands from tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nrw::test_support {

std::string ReadFile(const std::filesystem::path& path);  // whole file, bytes as they are
std::string RunCommand(const std::string& command);       // its stdout; empty when it cannot run
bool HaveCommand(const std::string& name);                // the command is on PATH
std::vector<std::string> SplitLines(const std::string& text);  // without their line ends
std::vector<std::string> SplitPages(
    const std::string& text);  // a text output's pages, on form feeds

}  // namespace nrw::test_support
