// Damaged model files painted at three scales, and seeded runs of random
// input in every edit mode: nothing crashes and the document still saves
// and loads.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/CASE/model_fixtures.h"
#include "tests/designer/designer_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

// Feeds damaged files and random input to the editor window and asks that painting does not throw
// and that the document survives a save and a load. The first test takes the corpus files and
// mutations of them, loads each into a new window and paints it at three scales and in the short
// view. The second drives one editor through its edit modes with mouse, wheel and key events, then
// saves and reloads the document. Both generators have fixed seeds, so a run draws the same
// numbers again.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(DesignerRobustness, DamagedModelFilesPaintAtThreeScales) {
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / "fuzz" / "corpus" / "model_file"))
    inputs.push_back(ReadFile(entry.path()));
  ASSERT_FALSE(inputs.empty());
  std::mt19937 random(20261213);
  // Taken before the loop appends, so that each mutation starts from a corpus file and not from
  // another mutation: with 4 files, round 5 uses file 1.
  const size_t seeds = inputs.size();
  for (int round = 0; round < 150; ++round) inputs.push_back(MutateModelBytes(inputs[round % seeds], random));
  for (size_t i = 0; i < inputs.size(); ++i) {
    TCaseEditorWindow editor;
    editor.SetClientSize(320, 240);
    // The result is not checked, because a damaged file may be refused; whatever the editor then
    // holds must still paint.
    LoadBytes(editor, inputs[i]);
    for (double scale : {0.1, 1.0, 16.0}) {
      editor.SetScale(scale);
      editor.UpdateScrollRanges();
      editor.Invalidate();
      EXPECT_NO_THROW(editor.Update()) << "input " << i << " at " << scale;
    }
    editor.SetShortView(true);
    editor.Invalidate();
    EXPECT_NO_THROW(editor.Update()) << "input " << i;
  }
}

TEST_F(DesignerTest, RandomInputInEveryModeLeavesADocumentThatSavesAndLoads) {
  ASSERT_TRUE(LoadBytes(editor, FullModel())) << editor.LastLoadError;
  std::mt19937 random(41);
  // Reaches 20 pixels beyond either side of the window: a limit of 600 gives -20 to 619. The cast
  // comes before the subtraction, since the unsigned remainder could not go below zero.
  auto coordinate = [&](int32_t limit) { return static_cast<int32_t>(random() % (limit + 40)) - 20; };
  const uint16_t keys[] = {VK_SPACE, VK_DELETE, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END};
  const TShiftState shifts[] = {0, ssShift, ssCtrl, ssShift | ssCtrl, ssAlt};
  for (int mode = emSelect; mode <= emNewView; ++mode) {
    for (int step = 0; step < 150; ++step) {
      // The mode is set again at steps 0, 50 and 100, in case the input has left it.
      if (step % 50 == 0) editor.SetEditMode(static_cast<TEditMode>(mode));
      const TShiftState shift = shifts[random() % std::size(shifts)];
      const int32_t x = coordinate(editor.ClientWidth()), y = coordinate(editor.ClientHeight());
      const TMouseButton button = random() % 4 == 0 ? mbRight : mbLeft;
      // Events are drawn independently, so releases without a press and moves in the middle of a
      // drag occur too.
      switch (random() % 7) {
        case 0: editor.MouseDown(button, shift, x, y); break;
        case 1:
        case 2: editor.MouseMove(shift, x, y); break;
        case 3: editor.MouseUp(button, shift, x, y); break;
        case 4: editor.MouseWheel(shift, static_cast<int32_t>(random() % 481) - 240, x, y); break;
        case 5: {
          uint16_t key = keys[random() % std::size(keys)];
          if (random() % 2)
            editor.KeyDown(key, shift);
          else
            editor.KeyUp(key, shift);
          break;
        }
        default: editor.Update(); break;
      }
      // Six switches in 150 steps, so each mode begins with the same setting.
      if (step % 25 == 0) editor.AllowRMBSelect = !editor.AllowRMBSelect;
    }
  }
  // The loop can stop between a press and its release; this ends a drag before the document is
  // saved.
  editor.MouseUp(mbLeft, 0, 10, 10);
  editor.Update();
  const std::string saved = SaveDocument(document());
  TCaseEditor reloaded;
  EXPECT_TRUE(LoadBytes(reloaded, saved)) << reloaded.LastLoadError;
  EXPECT_EQ(reloaded.Document->Objects->Count(), document().Objects->Count());
}

}  // namespace
}  // namespace quaver::test
