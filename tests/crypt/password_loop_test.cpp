// The password loop against a scripted prompt, without a component: what is tried, when the
// prompt is asked and with which name, what stays in force, and when the loop gives up.
#include <gtest/gtest.h>

#include <vector>

#include "archive/crypt/password_loop.h"
#include "tests/crypt/crypt_test_util.h"

namespace crypt_test {
namespace {

// Answers from a list; an exhausted list skips the item.
class ScriptedPrompt final : public IQPPasswordPrompt {
 public:
  ScriptedPrompt(std::string inForce, std::vector<std::string> answers, bool program)
      : password(std::move(inForce)), answers_(std::move(answers)), program_(program) {}
  std::string& Password() override { return password; }
  bool Ask(const std::u16string& name, std::string& answer) override {
    asked.push_back(name);
    if (asked.size() > answers_.size()) return false;
    answer = answers_[asked.size() - 1];
    return true;
  }
  bool AnswersByProgram() const override { return program_; }

  std::string password;
  std::vector<std::u16string> asked;

 private:
  std::vector<std::string> answers_;
  bool program_;
};

class PasswordLoop : public testing::TestWithParam<uint8_t> {  // the AES strength; 0: traditional
 protected:
  // Runs the loop on an item encrypted with "right".
  bool Open(ScriptedPrompt& prompt) {
    ZipEntry entry;
    entry.name = "dir/a.txt";
    entry.data = "the data";
    entry.password = "right";
    entry.aesStrength = GetParam();
    const std::string archive = ZipBuilder().Add(entry).Build();
    const LocatedItem at = Locate(archive, 0);
    auto decryptor = IQPItemDecryptor::Create(ItemCryptoInfoOf(at.item, at.local));
    if (!decryptor) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data()) + at.dataOffset;
    return QPOpenWithPassword(*decryptor, {bytes, decryptor->HeaderSize()}, u"dir\\a.txt", prompt);
  }
};
INSTANTIATE_TEST_SUITE_P(Schemes, PasswordLoop, testing::Values(uint8_t{0}, uint8_t{3}));

TEST_P(PasswordLoop, AsksOnlyWhileThePasswordInForceFails) {
  ScriptedPrompt opens("right", {}, true);
  EXPECT_TRUE(Open(opens));
  EXPECT_TRUE(opens.asked.empty());

  // Two wrong answers, then the right one: it stays in force for the items that follow.
  ScriptedPrompt asks("", {"wrong", "also wrong", "right"}, false);
  EXPECT_TRUE(Open(asks));
  EXPECT_EQ(asks.asked, (std::vector<std::u16string>(3, u"dir\\a.txt")));
  EXPECT_EQ(asks.password, "right");

  ScriptedPrompt skips("wrong", {}, false);
  EXPECT_FALSE(Open(skips));
  EXPECT_EQ(skips.asked.size(), 1u);
}

TEST_P(PasswordLoop, AProgramRepeatingAFailedPasswordEndsTheLoopAPersonIsAskedOn) {
  // A program that hands back what already failed would be asked for ever.
  ScriptedPrompt program("wrong", {"other", "wrong", "right"}, true);
  EXPECT_FALSE(Open(program));
  EXPECT_EQ(program.asked.size(), 2u);

  // A person may mistype the same way twice.
  ScriptedPrompt person("wrong", {"other", "wrong", "right"}, false);
  EXPECT_TRUE(Open(person));
  EXPECT_EQ(person.asked.size(), 3u);
  EXPECT_EQ(person.password, "right");
}

}  // namespace
}  // namespace crypt_test
