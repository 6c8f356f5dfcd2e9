// The extraction run on real archives appended to a fake program file: its steps and their
// order, the extracted tree, overwriting, the failure question, exit during the run, and a
// program with nothing appended.
#include <gtest/gtest.h>

#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

using Log = std::vector<std::string>;

// Four entries, in this order: a small file, a folder entry, a long TextLike text inside that
// folder, and four raw bytes two folders down; the run test expects the label to show them in
// exactly this order.
ZipBuilder SmallTree() {
  ZipBuilder zip;
  ZipEntry folder = Entry("sub/", "");
  // 0x10 is the directory bit of the DOS attributes held in the external attributes, so the run
  // treats this entry as a folder rather than as an empty file.
  folder.externalAttributes = 0x10;
  zip.Add(Entry("a.txt", "alpha"))
      .Add(folder)
      .Add(Entry("sub/readme.txt", extract_test::TextLike(300000), true))
      .Add(Entry("sub/deeper/b.bin", std::string("\0\1\2\3", 4)));
  return zip;
}

TEST_F(AppRunTest, RunExtractsEverythingInOrderThenClosesAndEnds) {
  WriteProgram(SmallTree());
  TForm1& form = Start();
  // What the window shows when the engine first reports.
  bool extractVisible = true, gaugeVisible = false, labelVisible = false;
  // onPump runs at each pump, and only the first one (kit.pumps == 1) records what the window
  // looked like then.
  kit.onPump = [&] {
    if (kit.pumps != 1) return;
    extractVisible = kit.At(TControlId::glb_extract).visible;
    gaugeVisible = kit.At(TControlId::GaugeZip).visible;
    labelVisible = kit.At(TControlId::Label3).visible;
  };
  kit.log.clear();
  Extract();

  EXPECT_FALSE(extractVisible);
  EXPECT_TRUE(gaugeVisible);
  EXPECT_TRUE(labelVisible);
  EXPECT_TRUE(kit.errorBoxes.empty());
  EXPECT_EQ(form.State(), TFormState::Ending);
  EXPECT_TRUE(kit.shellOpened.empty());

  // LogOf keeps the log lines that start with any of the given names, in their logged order, so
  // steps holds the window's changes and the item names as the label showed them, with
  // backslashes.
  const Log steps = kit.LogOf({"glb_extract", "GaugeZip.Show", "Label3", "CloseWindow", "Terminate", "ShellOpen"});
  EXPECT_EQ(steps, (Log{"glb_extract.Hide", "GaugeZip.Show", "Label3.Show", "Label3.Text=a.txt", "Label3.Text=sub\\",
                        "Label3.Text=sub\\readme.txt", "Label3.Text=sub\\deeper\\b.bin", "CloseWindow", "Terminate"}));
  const Log gauge = kit.LogOf({"GaugeZip.Position"});
  // At least two positions are required, so that the first reading of 0 and the last of 100 come
  // from separate reports.
  ASSERT_GE(gauge.size(), 2u);
  EXPECT_EQ(gauge.front(), "GaugeZip.Position=0");
  EXPECT_EQ(gauge.back(), "GaugeZip.Position=100");

  EXPECT_EQ(Read("a.txt"), "alpha");
  EXPECT_TRUE(Read("sub/readme.txt") == extract_test::TextLike(300000));
  // Any question raised during the run fails the test, and its text goes into the failure message.
  for (const auto& asked : questions.asked) ADD_FAILURE() << qp::platform::Utf16ToUtf8(asked.text);
  EXPECT_EQ(Read("sub/deeper/b.bin"), std::string("\0\1\2\3", 4));
  // Everything lists the scratch root in sorted order: the destination tree and stub.exe beside
  // it, and nothing more.
  EXPECT_EQ(Everything(), (Log{"out", "out/a.txt", "out/sub", "out/sub/deeper", "out/sub/deeper/b.bin",
                               "out/sub/readme.txt", "stub.exe"}));
  // The archive was opened read-only with nothing denied, and is closed again.
  EXPECT_EQ(form.Archiver().OpenMode(), kOpenModeReadOnlyDenyNone);
  EXPECT_FALSE(form.Archiver().IsOpen());
  EXPECT_EQ(form.Archiver().FileName, kit.programPath);
}

TEST_F(AppRunTest, DestinationWithoutTrailingBackslashIsUsedAsTyped) {
  WriteProgram(ZipBuilder().Add(Entry("a.txt", "alpha")));
  // The destination is passed to Start without a trailing backslash; BaseDir keeps it that way,
  // and extraction into it still works.
  TForm1& form = Start(root_ + u"out");
  Extract();
  EXPECT_EQ(form.Archiver().BaseDir, root_ + u"out");
  EXPECT_EQ(Read("a.txt"), "alpha");
}

TEST_F(AppRunTest, PromptModeAsksTheComponentsEnglishQuestion) {
  WriteProgram(ZipBuilder().Add(Entry("a.txt", "new")).Add(Entry("b.txt", "new")));
  Put("a.txt", "old");
  Put("b.txt", "old");
  // Answers are handed out in order: No for a.txt keeps the old file, and Yes for b.txt replaces
  // it.
  questions.answers = {TQPDialogResult::qrNo, TQPDialogResult::qrYes};
  Start();
  Extract();
  ASSERT_EQ(questions.asked.size(), 2u);
  // The first 16 units are the question text up to and including the opening quote before the file
  // name.
  EXPECT_EQ(questions.asked[0].text.substr(0, 16), u"Overwrite file \"");
  EXPECT_EQ(questions.asked[0].buttons, qbYes | qbNo | qbNoToAll | qbYesToAll);
  EXPECT_EQ(Read("a.txt"), "old");
  EXPECT_EQ(Read("b.txt"), "new");
}

TEST_F(AppRunTest, CheckedBoxAndSetupModeOverwriteWithoutAsking) {
  WriteProgram(ZipBuilder().Add(Entry("a.txt", "new")));
  Put("a.txt", "old");
  Start();
  // The overwrite box is checked after Start and before Extract, so it is already set when the run
  // begins.
  kit.At(TControlId::cboverwrite).checked = true;
  Extract();
  EXPECT_TRUE(questions.asked.empty());
  EXPECT_EQ(Read("a.txt"), "new");

  // Setup mode: the temporary folder (here the scratch destination) and overwriting.
  ScriptedToolkit setupKit;
  // A second toolkit whose temporary folder is the scratch destination; its program is a copy of
  // the first program under a setup name.
  setupKit.tempFolder = dest_;
  setupKit.programPath = root_ + u"MySetup.exe";
  std::filesystem::copy_file(extract_test::Native(kit.programPath), extract_test::Native(setupKit.programPath));
  // a.txt is set back to old, so the setup run has something to overwrite.
  Put("a.txt", "old");
  TApplication setupApp(setupKit);
  TForm1& form = setupApp.CreateForm();
  setupApp.HandleEvent([&] { form.bnExtractClick(&form); });
  EXPECT_TRUE(questions.asked.empty());
  EXPECT_EQ(Read("a.txt"), "new");
  EXPECT_EQ(form.State(), TFormState::Ending);
}

// start.ini and its program, then an item that fails its check and one more after it.
ZipBuilder LaunchWithADamagedItem(const std::string& after) {
  ZipEntry damaged = Entry("bad.txt", "damaged data");
  // A CRC that does not match the stored data makes this item fail its check; start.ini and
  // run.exe come before it, and after.txt comes after it.
  damaged.crc = 0x12345678;
  ZipBuilder zip;
  zip.Add(Entry("start.ini", "run.exe\r\n")).Add(Entry("run.exe", "MZ")).Add(damaged).Add(Entry("after.txt", after));
  return zip;
}

TEST_F(AppRunTest, AbortInTheFailureQuestionEndsWithoutTheLaunchAndSaysWhy) {
  WriteProgram(LaunchWithADamagedItem("never written"));
  questions.answers = {TQPDialogResult::qrAbort};
  TForm1& form = Start();
  Extract();
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_NE(questions.asked[0].text.find(u"File processing error"), std::u16string::npos);
  // Abort stops the run at the damaged item: neither that item nor anything after it is left in
  // the destination.
  EXPECT_FALSE(Exists("bad.txt"));
  EXPECT_FALSE(Exists("after.txt"));
  // The setup the user stopped is not started; the window says so in German, then ends.
  EXPECT_TRUE(kit.shellOpened.empty());
  EXPECT_EQ(kit.LogOf({"ShellOpen", "WarningBox", "CloseWindow", "Terminate"}),
            (Log{"WarningBox", "CloseWindow", "Terminate"}));
  ASSERT_EQ(kit.warningBoxes.size(), 1u);
  EXPECT_NE(kit.warningBoxes[0].find(u"abgebrochen"), std::u16string::npos);
  EXPECT_FALSE(form.Archiver().IsOpen());
  EXPECT_EQ(form.State(), TFormState::Ending);
  EXPECT_TRUE(kit.errorBoxes.empty());
}

TEST_F(AppRunTest, IgnoreInTheFailureQuestionStillLaunches) {
  WriteProgram(LaunchWithADamagedItem("written"));
  // Ignore passes over the damaged item; start.ini and run.exe were extracted before it, so the
  // launch still goes ahead.
  questions.answers = {TQPDialogResult::qrIgnore};
  TForm1& form = Start();
  Extract();
  EXPECT_EQ(Read("after.txt"), "written");
  // The launch opens the start.ini line joined to the destination with a backslash.
  EXPECT_EQ(kit.shellOpened, (std::vector<std::u16string>{dest_ + u"\\run.exe"}));
  EXPECT_TRUE(kit.warningBoxes.empty());
  EXPECT_EQ(form.State(), TFormState::Ending);
}

TEST_F(AppRunTest, ExitDuringTheRunLetsItFinishLaunchAndEnd) {
  // 3 << 20 makes big.txt 3145728 bytes, which is the size checked after the run.
  WriteProgram(ZipBuilder()
                   .Add(Entry("start.ini", "run.exe"))
                   .Add(Entry("run.exe", "MZ"))
                   .Add(Entry("big.txt", extract_test::TextLike(3 << 20), true))
                   .Add(Entry("last.txt", "last")));
  TForm1& form = Start();
  int runsStarted = 0;
  kit.onPump = [&] {
    // Both clicks happen at the second pump, while Extract has not yet returned.
    if (kit.pumps != 2) return;
    // Exit, and the extract key again (the default button) while the run goes on.
    Click(&TForm1::bnExitClick);
    Click(&TForm1::bnExtractClick);
  };
  kit.log.clear();
  Extract();
  // Each run hides the extract button once, so a single Hide shows that the second click started
  // no run.
  for (const std::string& entry : kit.log) runsStarted += entry == "glb_extract.Hide";
  EXPECT_EQ(runsStarted, 1);
  EXPECT_EQ(Read("last.txt"), "last");
  EXPECT_EQ(Read("big.txt").size(), 3u << 20);
  // The exit click logs its own CloseWindow and Terminate at once; the run still finishes, opens
  // run.exe, and then closes and terminates again.
  EXPECT_EQ(kit.LogOf({"ShellOpen", "CloseWindow", "Terminate"}),
            (Log{"CloseWindow", "Terminate", "ShellOpen", "CloseWindow", "Terminate"}));
  EXPECT_EQ(form.State(), TFormState::Ending);
  EXPECT_TRUE(kit.errorBoxes.empty());
}

TEST_F(AppRunTest, ProgramWithoutAnArchiveShowsTheErrorAndStaysStuck) {
  // A fake program image with nothing appended to it.
  WriteProgramBytes(FakeProgramImage());
  TForm1& form = Start();
  kit.log.clear();
  Extract();
  // No progress report came: the gauge shows 0%, not the value it was made with.
  EXPECT_TRUE(kit.At(TControlId::GaugeZip).visible);
  EXPECT_EQ(kit.At(TControlId::GaugeZip).position, 0);
  ASSERT_EQ(kit.errorBoxes.size(), 1u);
  const std::u16string& message = kit.errorBoxes[0];
  EXPECT_NE(message.find(u"Invalid archive"), std::u16string::npos);
  // The message ends with a period and carries the native error text as well as the
  // invalid-archive reason.
  EXPECT_EQ(message.back(), u'.');
  EXPECT_NE(message.find(u"Native error: "), std::u16string::npos);
  EXPECT_EQ(form.State(), TFormState::Stuck);
  EXPECT_EQ(kit.LogOf({"CloseWindow", "Terminate", "ShellOpen"}), Log{});
  EXPECT_FALSE(form.Archiver().IsOpen());
  // The destination folder is not created when the archive cannot be opened.
  EXPECT_FALSE(std::filesystem::exists(extract_test::Native(dest_)));
  // Stuck: no second run, but the exit button still ends the program.
  Extract();
  // The count stays at one: the stuck window shows no second error.
  EXPECT_EQ(kit.errorBoxes.size(), 1u);
  Click(&TForm1::bnExitClick);
  EXPECT_EQ(kit.LogOf({"CloseWindow", "Terminate"}), (Log{"CloseWindow", "Terminate"}));
  EXPECT_EQ(form.State(), TFormState::Ending);
}

TEST_F(AppRunTest, ProgramImageWithSignatureConstantsButNoArchiveSaysSo) {
  // What a real program image holds among its constants: the record signatures.
  const std::string constants = std::string("PK\x05\x06", 4) + "xx" + std::string("PK\x03\x04", 4) + "yyyy" +
                                std::string("PK\x01\x02", 4);
  // The signatures sit between two copies of the fake image, so a search for them finds matches
  // even though no archive is there.
  WriteProgramBytes(FakeProgramImage() + constants + FakeProgramImage());
  TForm1& form = Start();
  Extract();
  ASSERT_EQ(kit.errorBoxes.size(), 1u);
  // The message names the program path exactly and differs from the invalid-archive message above.
  EXPECT_EQ(kit.errorBoxes[0], u"No archive to extract is appended to " + kit.programPath + u".");
  EXPECT_EQ(form.State(), TFormState::Stuck);
  EXPECT_EQ(kit.LogOf({"CloseWindow", "Terminate"}), Log{});
}

}  // namespace
}  // namespace app_test
