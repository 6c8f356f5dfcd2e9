// The writer read back by the engine: behind a stub, with folders, an empty file, an item cut
// into pieces and deflated, and one that deflate does not shrink (stored again after its
// pieces were packed), for each scheme of encryption; every item tests clean with the
// password, the methods are the expected ones, and a wrong password opens nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "archive/component/archiver.h"
#include "archive/write/piece_queue.h"
#include "archive/write/write_error.h"
#include "archive/write/zip_writer.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
namespace pf = qp::platform;

namespace {

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qp-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    std::mt19937 random(3);
    std::string text, noise(kPieceSize * 2 + 12345, '\0');
    while (text.size() < kPieceSize * 2 + 999) text += "piece of text " + std::to_string(random() % 5000) + "\n";
    for (char& c : noise) c = static_cast<char>(random());
    Add("d/", "");
    Add("d/a.txt", "hello");
    Add("d/empty", "");
    Add("d/text.txt", text);
    Add("d/noise.bin", noise);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Add(const std::string& name, const std::string& data) {
    TQPWriteEntry entry;
    entry.Name = name;
    entry.DosDateTime = 0x5A21'0000;
    if (!entry.IsFolder()) {
      const fs::path path = dir_ / ("src" + std::to_string(entries_.size()));
      std::ofstream(path, std::ios::binary) << data;
      entry.Source = pf::Utf8ToUtf16(path.string());
      entry.Size = data.size();
    }
    entries_.push_back(entry);
  }

  std::u16string Write(TQPWriteEncryption encryption, int level = 6) {
    const std::u16string path = pf::Utf8ToUtf16((dir_ / "out.exe").string());
    pf::File out;
    EXPECT_TRUE(out.Create(path));
    out.Write("MZ stub bytes", 13);
    TQPWriteOptions options;
    options.Level = level;
    options.Workers = 2;
    options.Encryption = encryption;
    options.Password = "pass word";
    options.Random = [](const std::string&, uint8_t* bytes, size_t count) { pf::SystemRandomBytes(bytes, count); };
    WriteZipArchive(out, entries_, options);
    return path;
  }

  // Tests every item with the engine: the failures, and the stated methods by name.
  std::vector<std::string> TestAll(const std::u16string& path, const std::string& password,
                                   std::map<std::string, uint16_t>* methods = nullptr) {
    TQuillpack archiver(nullptr);
    archiver.FileName = path;
    archiver.SetPassword(password);
    std::vector<std::string> failures;
    archiver.OnProcessFileFailure = [&](TComponent*, const std::u16string& n, TQPProcessOperation, int32_t, int32_t,
                                        const std::u16string&, TQPAction& action) {
      failures.push_back(pf::Utf16ToUtf8(n));
      action = fxaIgnore;
    };
    archiver.OnPassword = [&](TComponent*, const std::u16string& n, std::string&, bool& skip) {
      failures.push_back(pf::Utf16ToUtf8(n) + " password");
      skip = true;
    };
    archiver.OpenArchive(kOpenModeReadOnlyDenyNone);
    TQPDirManager& manager = *archiver.DirManager();
    EXPECT_EQ(manager.Directory.Count(), static_cast<int32_t>(entries_.size()));
    for (int32_t i = 0; methods && i < manager.Directory.Count(); ++i) {
      const auto& item = manager.Directory.ItemRef(i);
      (*methods)[pf::Utf16ToUtf8(item.ItemName)] = item.IsEncrypted() && item.CentralDirItem.Method == 99
                                                         ? item.ActualMethod : item.CentralDirItem.Method;
    }
    archiver.TestFiles(u"*.*", 10431, u"");
    archiver.CloseArchive();
    return failures;
  }

  fs::path dir_;
  std::vector<TQPWriteEntry> entries_;
};

TEST_F(ZipWriterTest, EveryItemTestsCleanInEachScheme) {
  for (TQPWriteEncryption encryption :
       {TQPWriteEncryption::None, TQPWriteEncryption::Aes256, TQPWriteEncryption::Classic}) {
    std::map<std::string, uint16_t> methods;
    EXPECT_EQ(TestAll(Write(encryption), "pass word", &methods), std::vector<std::string>{})
        << "scheme " << static_cast<int>(encryption);
    EXPECT_EQ(methods["d/text.txt"], 8);
    EXPECT_EQ(methods["d/noise.bin"], 0) << "an item deflate does not shrink is stored";
    EXPECT_EQ(methods["d/a.txt"], 0);
  }
}

TEST_F(ZipWriterTest, AWrongPasswordOpensNothing) {
  for (TQPWriteEncryption encryption : {TQPWriteEncryption::Aes256, TQPWriteEncryption::Classic}) {
    const std::vector<std::string> failures = TestAll(Write(encryption), "wrong");
    // The three items with data; the folder and the empty file hold nothing to protect.
    EXPECT_EQ(failures.size(), 3u) << "scheme " << static_cast<int>(encryption);
  }
}

TEST_F(ZipWriterTest, LevelZeroStoresAndAFileThatChangedSizeFails) {
  std::map<std::string, uint16_t> methods;
  EXPECT_EQ(TestAll(Write(TQPWriteEncryption::None, 0), "", &methods), std::vector<std::string>{});
  EXPECT_EQ(methods["d/text.txt"], 0);
  entries_[3].Size += 1;  // as if the file had shrunk by a byte since it was measured
  try {
    Write(TQPWriteEncryption::None);
    FAIL() << "no error";
  } catch (const EQPWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("changed size"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("src3"), std::string::npos) << "the path is named: " << e.what();
  }
}

// 65,536 items do not fit the classic end record's count: the ZIP64 end record carries it,
// and the engine finds every item.
TEST_F(ZipWriterTest, SixtyFiveThousandItemsTakeTheZip64EndRecord) {
  entries_.clear();
  for (int i = 0; i < 65536; ++i) {
    TQPWriteEntry entry;
    entry.Name = "f" + std::to_string(100000 + i);
    entry.Content = std::to_string(i);
    entry.Size = entry.Content.size();
    entries_.push_back(entry);
  }
  const std::u16string path = Write(TQPWriteEncryption::None, 1);
  std::ifstream file(fs::path(pf::Utf16ToUtf8(path)), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos) << "no ZIP64 end record";
  EXPECT_EQ(TestAll(path, ""), std::vector<std::string>{});
}

}  // namespace
