// The main of every test program. Each test case runs in a fresh folder of
// its own, <working folder>/<case>/run: CTest runs cases side by side, and the
// library and the virtual tester write fixed file names into the current
// folder (and names relative to its parent, like "..\Waveforms_ZR6050Ext\..."),
// so two cases must never share a folder. A passing case's folder is removed;
// a failing case's is kept to look at.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// A folder name from the case's full name: letters, digits, '.', '-' and
// '_' kept, anything else '_'; long names cut and told apart by a hash.
std::string FolderName(const testing::TestInfo& info) {
  const std::string full = std::string(info.test_suite_name()) + "." + info.name();
  std::string name;
  for (char c : full) {
    const bool keep = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
    name += keep ? c : '_';
  }
  constexpr std::size_t kMaxName = 80;
  if (name.size() > kMaxName) {
    name = name.substr(0, kMaxName) + "_" + std::to_string(std::hash<std::string>{}(full) % 1000000);
  }
  return name;
}

class CaseFolders : public testing::EmptyTestEventListener {
 public:
  explicit CaseFolders(fs::path home) : home_(std::move(home)) {}

  void OnTestStart(const testing::TestInfo& info) override {
    folder_ = home_ / FolderName(info);
    std::error_code error;
    fs::remove_all(folder_, error);
    fs::create_directories(folder_ / "run", error);
    if (!error) fs::current_path(folder_ / "run", error);
    if (error) ADD_FAILURE() << "cannot work in " << (folder_ / "run").string() << ": " << error.message();
  }

  void OnTestEnd(const testing::TestInfo& info) override {
    std::error_code ignored;
    fs::current_path(home_, ignored);
    const testing::TestResult* result = info.result();
    if (result != nullptr && result->Passed()) fs::remove_all(folder_, ignored);
  }

 private:
  fs::path home_;
  fs::path folder_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new CaseFolders(fs::current_path()));
  return RUN_ALL_TESTS();
}
