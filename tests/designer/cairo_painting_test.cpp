// Painting through cairo: the model files' fixture as a PNG to look at, and
// pixel probes on a diagram placed by hand.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/CASE/model_fixtures.h"
#include "tests/designer/designer_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

TEST_F(DesignerTest, TheFullModelPaintsToAPng) {
  ASSERT_TRUE(LoadBytes(editor, FullModel())) << editor.LastLoadError;
  editor.SetClientSize(900, 800);
  ASSERT_TRUE(editor.Update());
  const std::filesystem::path dir = BuildDir() / "tests" / "fixtures";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "full_model.png").string();
  editor.WindowSurface().SavePng(file);
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  // Something besides the background was drawn.
  int drawn = 0;
  for (int y = 0; y < 800; y += 4)
    for (int x = 0; x < 900; x += 4) drawn += editor.WindowSurface().Pixel(x, y) != clWhite;
  EXPECT_GT(drawn, 500);
}

TEST_F(DesignerTest, PixelProbes) {
  TCaseTable* table = AddTable(DocRect(50, 50, 250, 200), "ORDERS");
  table->Color = RGB(200, 220, 255);
  table->Shadow = true;
  table->Locked = true;
  TCaseTable* other = AddTable(DocRect(450, 50, 550, 200), "ITEMS");
  other->Color = clWhite;
  AddNote(DocRect(300, 250, 400, 350), "");
  AddView(DocRect(50, 250, 250, 390), "");
  AddLink(table, other, {{150, 125}, {500, 125}});
  editor.Selection.Add(table);
  editor.Update();
  const TCairoCanvas& window = editor.WindowSurface();
  struct Probe {
    const char* what;
    int x, y;
    TColor color;
  } probes[] = {
      {"table fill", 150, 180, RGB(200, 220, 255)},
      {"table border", 50, 150, clBlack},
      {"lock mark", 57, 57, RGB(255, 0, 0)},
      {"shadow strip", 248, 150, RGB(128, 128, 128)},
      {"note fill", 305, 345, RGB(255, 255, 225)},
      {"view fill", 150, 380, RGB(207, 230, 250)},
      {"view's rounded corner", 51, 251, clWhite},
      {"link line", 350, 125, clBlack},
      {"arrowhead", 446, 125, clBlack},
      {"beside the arrowhead", 440, 118, clWhite},
      {"locked selection's grip", 48, 48, RGB(255, 0, 0)},
      {"grip at the bottom right", 252, 202, RGB(255, 0, 0)},
  };
  for (const Probe& p : probes) EXPECT_EQ(window.Pixel(p.x, p.y), p.color) << p.what;
}

}  // namespace
}  // namespace quaver::test
