// The names the writer refuses: every kind Windows cannot hold, and pairs that differ only in
// letter case (beyond ASCII too), while ordinary names in any script pass.
#include <gtest/gtest.h>

#include "tools/stored_names.h"

namespace {

TEST(StoredNames, WindowsCannotHoldThese) {
  for (const char* name : {"CON", "aux.txt", "Com1.log", "nul", "LPT9.tar.gz", "a:b", "what?", "pipe|d", "star*",
                           "dot.", "space ", "tab\tname", "back\\slash", "line\nbreak", "\xff\xfe"})
    EXPECT_NE(WindowsNameProblem(name), "") << name;
}

TEST(StoredNames, OrdinaryNamesPass) {
  for (const char* name : {"readme.txt", "Grüße.txt", "日本語", ".hidden", "CONSOLE.txt", "com10", "a b", "x.tar.gz"})
    EXPECT_EQ(WindowsNameProblem(name), "") << name;
}

TEST(StoredNames, CaseCollisionsAreNamedInPairs) {
  const std::vector<std::string> problems =
      CaseCollisions({"A.txt", "a.txt", "b/", "B/", "ok.txt", "Ärger.txt", "ärger.txt", "Ωmega", "ωmega", "ЖУК", "жук"});
  ASSERT_EQ(problems.size(), 5u);
  EXPECT_NE(problems[0].find("A.txt and a.txt"), std::string::npos) << problems[0];
  EXPECT_TRUE(CaseCollisions({"a/", "a/b", "ab", "é", "e"}).empty());
  // A folder and a file of the same name in another case clash as well.
  EXPECT_EQ(CaseCollisions({"Data/", "data"}).size(), 1u);
}

}  // namespace
