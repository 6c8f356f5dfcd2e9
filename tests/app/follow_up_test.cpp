// The follow-up launch opens only what this run extracted: the run record built from the
// component's events, and the window's runs with stale, planted, climbing and failed
// start.ini targets, Abort, and the control cases that still launch.
#include <gtest/gtest.h>

#include "app/follow_up.h"
#include "app/run_record.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

// Folds only ASCII A to Z to lower case; TRunRecord compares names through it, so these tests
// match names regardless of ASCII case.
std::u16string AsciiLower(const std::u16string& text) {
  std::u16string lower = text;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c += 0x20;
  return lower;
}

TEST(RunRecordTest, NamesMeetAtTheirDestinationFile) {
  TRunRecord record(AsciiLower);
  // Listing tells the record the item is in the archive, and the name keeps its folder: a
  // top-level start.ini is a different file, and sub\start.ini stays NotInPlace until it ends.
  record.ItemListed(u"sub/Start.INI");
  EXPECT_EQ(record.Outcome(u"start.ini"), TItemOutcome::NotInArchive);
  EXPECT_EQ(record.Outcome(u"sub\\start.ini"), TItemOutcome::NotInPlace);
  // The started name is resolved within the destination, so ./a/../START.ini ends at start.ini,
  // and every spelling below that lands on that same file counts as InPlace.
  record.ItemStarted(u"./a/../START.ini");
  record.ItemEnded(false);
  for (const char16_t* name : {u"start.ini", u".\\start.ini", u"sub\\..\\start.ini", u"sub/../START.INI"})
    EXPECT_EQ(record.Outcome(name), TItemOutcome::InPlace) << qp::platform::Utf16ToUtf8(name);
  // Names that leave the destination are no item's: no item is ever written there.
  EXPECT_EQ(record.Outcome(u"..\\start.ini"), TItemOutcome::NotInArchive);
  EXPECT_EQ(record.Outcome(u"\\start.ini"), TItemOutcome::NotInArchive);
  // A climbing item fails, and that says nothing about the file its last part names.
  record.ItemStarted(u"../start.ini");
  // Failing with Ignore leaves the earlier result for start.ini standing.
  record.ItemFailed(fxaIgnore);
  EXPECT_EQ(record.Outcome(u"start.ini"), TItemOutcome::InPlace);
  EXPECT_FALSE(record.Aborted());
}

TEST(RunRecordTest, OnlyAnItemThatEndedUncancelledIsInPlace) {
  TRunRecord record(AsciiLower);
  for (const char16_t* name : {u"retried.exe", u"ignored.exe", u"skipped.exe", u"cancelled.exe", u"unreached.exe"})
    record.ItemListed(name);
  // Retry makes the same item start again, and its later clean end puts it in place.
  record.ItemStarted(u"retried.exe");
  record.ItemFailed(fxaRetry);
  record.ItemStarted(u"retried.exe");
  record.ItemEnded(false);
  record.ItemStarted(u"ignored.exe");
  record.ItemFailed(fxaIgnore);
  // An end after a failure belongs to no item: it must not revive the failed one.
  record.ItemEnded(false);
  record.ItemStarted(u"skipped.exe");
  // A skip followed by an end still leaves the item not in place.
  record.ItemSkipped();
  record.ItemEnded(false);
  record.ItemStarted(u"cancelled.exe");
  // ItemEnded(true) is an end with cancel, which does not put the item in place.
  record.ItemEnded(true);
  EXPECT_EQ(record.Outcome(u"retried.exe"), TItemOutcome::InPlace);
  for (const char16_t* name : {u"ignored.exe", u"skipped.exe", u"cancelled.exe", u"unreached.exe"})
    EXPECT_EQ(record.Outcome(name), TItemOutcome::NotInPlace) << qp::platform::Utf16ToUtf8(name);
  EXPECT_FALSE(record.Aborted());
  // RunCancelled sets Aborted, and so does a failure answered with Abort below; Clear resets it
  // along with every item.
  record.RunCancelled();
  EXPECT_TRUE(record.Aborted());
  record.Clear();
  EXPECT_FALSE(record.Aborted());
  // After Clear the record knows no item, so even the retried one is NotInArchive.
  EXPECT_EQ(record.Outcome(u"retried.exe"), TItemOutcome::NotInArchive);
  record.ItemStarted(u"x");
  record.ItemFailed(fxaAbort);
  EXPECT_TRUE(record.Aborted());
}

TEST(FollowUpTest, WithoutADestinationTheDrivesRootStartIniIsNotFollowed) {
  TRunRecord record(AsciiLower);
  record.ItemStarted(u"start.ini");
  record.ItemEnded(false);
  // With an empty destination, start.ini would lie at a drive's root; DecideFollowUp opens
  // nothing, and its refusal text names start.ini.
  const TFollowUp followUp = DecideFollowUp(record, u"");
  EXPECT_TRUE(followUp.open.empty());
  EXPECT_NE(followUp.refusal.find(u"start.ini"), std::u16string::npos);
}

class FollowUpRunTest : public AppRunTest {
 protected:
  // A run into the destination with the overwrite box checked (no questions but failures).
  void RunOverwriting(ZipBuilder archive) {
    WriteProgram(std::move(archive));
    Start();
    kit.At(TControlId::cboverwrite).checked = true;
    Extract();
  }
  // Setup mode, whose temporary folder (the destination) holds a start.ini and the batch file
  // it names, put there by someone else.
  void RunSetupOverPlantedFiles(ZipBuilder archive) {
    // The temporary folder is pointed at the destination before the planted files are put there
    // and before Start, so the setup-named program extracts over them.
    kit.tempFolder = dest_;
    Put("start.ini", "planted.bat\r\n");
    Put("planted.bat", "@echo planted");
    // With this lower-case setup name the overwrite box is already checked, which the assertion
    // below confirms.
    WriteProgram(std::move(archive), u"mysetup.exe");
    Start(dest_);
    ASSERT_TRUE(kit.At(TControlId::cboverwrite).checked);
    Extract();
  }
  void ExpectNothingOpenedAndEnded() {
    EXPECT_TRUE(kit.shellOpened.empty());
    EXPECT_TRUE(kit.errorBoxes.empty());
    EXPECT_EQ(app.MainForm()->State(), TFormState::Ending);
  }
  void ExpectOneWarningWith(const std::u16string& words) {
    ASSERT_EQ(kit.warningBoxes.size(), 1u);
    EXPECT_NE(kit.warningBoxes[0].find(words), std::u16string::npos) << qp::platform::Utf16ToUtf8(kit.warningBoxes[0]);
    // The warning comes before the window closes.
    EXPECT_EQ(kit.LogOf({"WarningBox", "CloseWindow"}), (std::vector<std::string>{"WarningBox", "CloseWindow"}));
  }
};

TEST_F(FollowUpRunTest, LeftoverStartIniOfAnEarlierExtractionIsNeverRead) {
  // start.ini and the file it names are left over from before; the archive carries neither of
  // them.
  Put("start.ini", "old.bat\r\n");
  Put("old.bat", "@echo old");
  RunOverwriting(ZipBuilder().Add(Entry("readme.txt", "new")));
  ExpectNothingOpenedAndEnded();
  // Nobody expected a launch from this archive: nothing to explain either.
  EXPECT_TRUE(kit.warningBoxes.empty());
  EXPECT_EQ(Read("readme.txt"), "new");
}

TEST_F(FollowUpRunTest, SetupModeIgnoresAStartIniPlantedInTheTemporaryFolder) {
  RunSetupOverPlantedFiles(ZipBuilder().Add(Entry("setup.dat", "payload")));
  ExpectNothingOpenedAndEnded();
  EXPECT_TRUE(kit.warningBoxes.empty());
  EXPECT_EQ(Read("setup.dat"), "payload");
}

TEST_F(FollowUpRunTest, SetupModeOpensTheArchivesOwnFileOverAPlantedOne) {
  // The archive's start.ini replaces the planted one, and only the file it names is opened.
  RunSetupOverPlantedFiles(ZipBuilder().Add(Entry("start.ini", "setup.bat\r\n")).Add(Entry("setup.bat", "@echo setup")));
  EXPECT_EQ(kit.shellOpened, std::vector<std::u16string>{dest_ + u"\\setup.bat"});
  EXPECT_TRUE(kit.warningBoxes.empty());
}

class ClimbingLineTest : public FollowUpRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClimbingLineTest, NamesOutsideTheDestinationOrNoPlainFileAreRefusedAloud) {
  // Every line names an existing file as some platform would read it.
  std::ofstream(extract_test::Native(root_ + u"outside.bat")) << "@echo outside";
  RunOverwriting(ZipBuilder()
                     .Add(Entry("start.ini", std::string(GetParam()) + "\r\n"))
                     .Add(Entry("run.exe", "MZ"))
                     .Add(Entry("sub/run.exe", "MZ")));
  ExpectNothingOpenedAndEnded();
  ASSERT_NO_FATAL_FAILURE(ExpectOneWarningWith(u"keine Datei im Zielordner"));
  // The warning quotes the refused line as it was written.
  EXPECT_NE(kit.warningBoxes[0].find(U(GetParam())), std::u16string::npos);
}

// Climbing lines, a rooted path, a drive-relative path, a UNC path, names with a trailing dot or
// space, device names and a control character must all be refused.
INSTANTIATE_TEST_SUITE_P(Lines, ClimbingLineTest,
                         ::testing::Values("..\\outside.bat", "../outside.bat", "sub\\..\\..\\outside.bat",
                                           ". .\\outside.bat", "\\run.exe", "C:run.exe", "\\\\server\\share\\run.exe",
                                           "run.exe.", "run.exe ", "NUL", "sub\\con.txt", "run\x01.exe"));

TEST_F(FollowUpRunTest, LinesThatStayInsideStillOpen) {
  // sub\..\run.exe leaves sub but stays inside the destination, so it opens, and the path is
  // opened as written, not shortened.
  RunOverwriting(ZipBuilder()
                     .Add(Entry("start.ini", "sub\\..\\run.exe\r\n"))
                     .Add(Entry("run.exe", "MZ"))
                     .Add(Entry("sub/x.txt", "x")));
  EXPECT_EQ(kit.shellOpened, std::vector<std::u16string>{dest_ + u"\\sub\\..\\run.exe"});
  EXPECT_TRUE(kit.warningBoxes.empty());
}

TEST_F(FollowUpRunTest, AFailedItemDoesNotLaunchTheOlderCopyItFailedToReplace) {
  Put("setup.exe", "old setup");
  // The damaged copy fails its CRC check and Ignore passes over it, so the older setup.exe stays
  // in place.
  ZipEntry damaged = Entry("setup.exe", "new setup");
  damaged.crc = 0x12345678;
  questions.answers = {TQPDialogResult::qrIgnore};
  // The SETUP.EXE line differs from the item only in case, which the record matches through its
  // case folding; the warning quotes the line as written.
  RunOverwriting(ZipBuilder().Add(Entry("start.ini", "SETUP.EXE\r\n")).Add(damaged).Add(Entry("after.txt", "a")));
  ASSERT_EQ(Read("setup.exe"), "old setup");
  EXPECT_EQ(Read("after.txt"), "a");
  ExpectNothingOpenedAndEnded();
  ASSERT_NO_FATAL_FAILURE(ExpectOneWarningWith(u"\u201ESETUP.EXE\u201C konnte nicht entpackt werden"));
}

TEST_F(FollowUpRunTest, AStartIniThatFailedLeavesTheOlderOneUnread) {
  Put("start.ini", "old.bat\r\n");
  Put("old.bat", "@echo old");
  // Here start.ini itself is damaged; with Ignore, the older start.ini on disk stays and is not
  // read.
  ZipEntry damaged = Entry("start.ini", "run.exe\r\n");
  damaged.crc = 0x12345678;
  questions.answers = {TQPDialogResult::qrIgnore};
  RunOverwriting(ZipBuilder().Add(damaged).Add(Entry("run.exe", "MZ")));
  ExpectNothingOpenedAndEnded();
  ASSERT_NO_FATAL_FAILURE(ExpectOneWarningWith(u"start.ini konnte nicht"));
}

TEST_F(FollowUpRunTest, AnItemSkippedForWantOfAPasswordIsNotInPlace) {
  Put("run.exe", "old");
  ZipEntry secret = Entry("run.exe", "MZ new");
  // The item needs a password: the password question is asked once and the item is skipped, so the
  // older run.exe stays.
  secret.password = "secret";
  RunOverwriting(ZipBuilder().Add(Entry("start.ini", "run.exe\r\n")).Add(secret));
  ASSERT_EQ(questions.passwordAsked.size(), 1u);
  EXPECT_EQ(Read("run.exe"), "old");
  ExpectNothingOpenedAndEnded();
  ASSERT_NO_FATAL_FAILURE(ExpectOneWarningWith(u"run.exe"));
}

TEST_F(FollowUpRunTest, FilesTheUserChoseToKeepAreFollowed) {
  // No for start.ini keeps the user's own, which names a file outside the archive.
  Put("start.ini", "mine.bat\r\n");
  Put("mine.bat", "@echo mine");
  // No keeps the user's own start.ini, and the file it names is opened even though the archive
  // never held it.
  questions.answers = {TQPDialogResult::qrNo};
  WriteProgram(ZipBuilder().Add(Entry("start.ini", "run.exe\r\n")).Add(Entry("run.exe", "MZ")));
  Start();
  Extract();
  EXPECT_EQ(kit.shellOpened, std::vector<std::u16string>{dest_ + u"\\mine.bat"});
  EXPECT_TRUE(kit.warningBoxes.empty());
}

TEST_F(FollowUpRunTest, NoToAllKeepsTheNamedFileAndItIsOpened) {
  Put("a.txt", "old");
  Put("run.exe", "old");
  // The only question, for a.txt, is answered No to all; that also keeps run.exe without asking,
  // and the kept run.exe is opened.
  questions.answers = {TQPDialogResult::qrNoToAll};
  WriteProgram(ZipBuilder().Add(Entry("a.txt", "new")).Add(Entry("start.ini", "run.exe\r\n")).Add(Entry("run.exe", "MZ")));
  Start();
  Extract();
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_EQ(Read("run.exe"), "old");
  EXPECT_EQ(kit.shellOpened, std::vector<std::u16string>{dest_ + u"\\run.exe"});
  EXPECT_TRUE(kit.warningBoxes.empty());
}

}  // namespace
}  // namespace app_test
