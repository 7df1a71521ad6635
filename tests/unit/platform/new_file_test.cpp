// A new file given its name only when whole, and never over a file that has the name by then.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/new_file.h"
#include "platform/path.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

// Runs NewFile against a real folder on disk: Create opens a file under a temporary name, Write
// adds bytes to it, and Name gives it the final name or reports that the name is taken. Each test
// has its own folder, named after the running test, which the constructor empties and creates and
// the destructor removes. Outcomes are judged by listing that folder and reading the files back,
// so a stray temporary file shows up as an extra entry.
class NewFileTest : public ::testing::Test {
protected:
  NewFileTest()
      : dir(fs::temp_directory_path() /
            ("kestrel-new-file-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    // A run that was cut short can leave this folder behind, and its old entries would upset the
    // counts the tests make.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~NewFileTest() override {
    // With an error_code a failed removal is only noted; an exception leaving the destructor would
    // end the whole test program.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }
  static std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir;
};

TEST_F(NewFileTest, AWholeFileGetsItsNameAndNothingElseIsLeft) {
  // A leftover of the old naming scheme ("X.tmp") is no obstacle.
  std::ofstream(dir / "received.bin.tmp") << "left over";
  std::string why;
  NewFile file;
  ASSERT_TRUE(file.Create((dir / "received.bin").string(), why)) << why;
  EXPECT_EQ(Entries().size(), 2u);  // the leftover and the temporary file
  ASSERT_TRUE(file.Write("abc", 3, why)) << why;
  ASSERT_TRUE(file.Write("", 0, why)) << why;
  EXPECT_EQ(file.Name(why), NewFile::Naming::Done) << why;
  EXPECT_EQ(Content(dir / "received.bin"), "abc");
  EXPECT_EQ(Entries(), (std::set<std::string>{"received.bin", "received.bin.tmp"}));
}

TEST_F(NewFileTest, AFileThatAppearsAtTheNameMeanwhileStaysAndTheBytesCanBeKept) {
  std::string why;
  NewFile file;
  ASSERT_TRUE(file.Create((dir / "received.bin").string(), why)) << why;
  ASSERT_TRUE(file.Write("received", 8, why)) << why;
  // The name is free at Create and taken before Name, so only the naming step itself can notice
  // the other file.
  std::ofstream(dir / "received.bin") << "someone else's";
  EXPECT_EQ(file.Name(why), NewFile::Naming::NameTaken);
  file.Keep();
  EXPECT_EQ(Content(dir / "received.bin"), "someone else's");
  EXPECT_EQ(Content(file.TemporaryPath()), "received");
}

TEST_F(NewFileTest, AFileNotNamedIsRemovedAndTwoAtOnceDoNotMeet) {
  std::string why;
  {
    NewFile first;
    NewFile second;
    ASSERT_TRUE(first.Create((dir / "x").string(), why)) << why;
    ASSERT_TRUE(second.Create((dir / "x").string(), why)) << why;
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    ASSERT_TRUE(first.Write("1", 1, why));
    first.Discard();
    // Discard has already removed the first file, so the single entry is the second one's; leaving
    // the block must remove that through the destructor.
    EXPECT_EQ(Entries().size(), 1u);
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(NewFileTest, AFolderThatCannotBeWrittenFailsWithTheReason) {
  std::string why;
  NewFile file;
  // The parent folder "missing" does not exist, and Create does not make it.
  EXPECT_FALSE(file.Create((dir / "missing" / "x").string(), why));
  EXPECT_FALSE(why.empty());
}

#ifndef _WIN32
// The temporary name is short whatever the final one is: the longest name a folder takes
// (255 bytes) still works.
TEST_F(NewFileTest, TheLongestNameTheSystemAllowsWorks) {
  const std::string name(255, 'r');
  std::string why;
  NewFile file;
  ASSERT_TRUE(file.Create((dir / name).string(), why)) << why;
  ASSERT_TRUE(file.Write("x", 1, why)) << why;
  EXPECT_EQ(file.Name(why), NewFile::Naming::Done) << why;
  EXPECT_EQ(Entries(), std::set<std::string>{name});
}
#endif

}  // namespace
