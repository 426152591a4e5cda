// Reference files under tests/data (the ZR_TEST_DATA folder that CTest
// passes to every test) and text helpers to compare them line by line.
#ifndef ZR_TESTS_SUPPORT_TEST_DATA_H
#define ZR_TESTS_SUPPORT_TEST_DATA_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The whole file, or an empty text when it cannot be read.
inline std::string ReadTextFile(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
    std::fclose(f);
  }
  return text;
}

inline std::string TestDataPath(const std::string& relative) {
  const char* root = std::getenv("ZR_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/" + relative;
}

inline std::string ReadTestData(const std::string& relative) { return ReadTextFile(TestDataPath(relative)); }

// Lines without their terminating "\n" (a "\r" before it is kept, so a
// stray carriage return shows up in a comparison).
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

#endif
