// Painting through cairo: the model files' fixture as a PNG to look at, and
// pixel probes on a diagram placed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "CASE/designer/diagram_painter.h"
#include "platform/canvas/recording_canvas.h"
#include "platform/os/process.h"
#include "tests/CASE/model_fixtures.h"
#include "tests/designer/designer_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

// The picture stays in the build directory after the run, so a person can open it. Two rough
// checks stand in for the eye: the file is larger than 1000 bytes, and enough sampled pixels
// differ from the white ground.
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
  // One pixel in four each way gives 200 rows of 225 samples, 45,000 together, of which more than
  // 500 must not be white. The loop bounds repeat the client size set above, so change both
  // together.
  for (int y = 0; y < 800; y += 4)
    for (int x = 0; x < 900; x += 4) drawn += editor.WindowSurface().Pixel(x, y) != clWhite;
  EXPECT_GT(drawn, 500);
}

// A cairo canvas that notes where images go.
class TSymbolPlaces : public TCairoCanvas {
 public:
  using TCairoCanvas::TCairoCanvas;
  // The rectangle is noted before the base class draws, so Places fills in painting order and the
  // canvas still gets its picture.
  void StretchDraw(const TRect& dest, const TCanvasImage& image) override {
    Places.push_back(dest);
    TCairoCanvas::StretchDraw(dest, image);
  }
  std::vector<TRect> Places;
};

// quaver-model paints with key symbols of its own drawing. Against the same
// painting with blank symbols the pictures differ exactly where the painter
// put the symbols, and names are drawn from their UTF-8 characters.
TEST_F(DesignerTest, TheModelToolDrawsKeySymbolsAndUtf8Names) {
  // The name mixes a two-byte and two three-byte UTF-8 characters, so text handled byte by byte
  // would not match the lookup at the end.
  const std::string name = "Kunden_\u00DC\u540D\u524D";
  TCaseTable* table = AddTable(DocRect(20, 20, 260, 160), name);
  for (const char* fieldName : {"ID", "NR_\u00C4", "NOTE"}) {
    TCField* field = table->Fields.Add();
    field->Name = fieldName;
    field->FieldType = 8;
  }
  TCKey* primary = table->Keys.Add();
  primary->KeyType = ktPrimary;
  primary->Columns.Add("ID");
  TCKey* foreign = table->Keys.Add();
  foreign->KeyType = ktForeign;
  foreign->Columns.Add("NR_\u00C4");
  document().RowContents = 1 | 16 | 32;
  TempDir dir;
  const std::string model = dir.File("keys.model"), png = dir.File("keys.png");
  // The tool and the second editor both read this one file, so their pictures start from the same
  // bytes.
  WriteFile(model, SaveDocument(document()));

  ProcessOptions options;
  options.UseInterpreter = false;
  options.CommandLine = (BuildDir() / "quaver-model").string() + " png " + model + " " + png;
  options.TimeoutMs = 60000;
  const ProcessResult result = RunProcess(options);
  // An assertion, because after a failed run there may be no picture to load below.
  ASSERT_EQ(result.ExitCode, 0) << result.ErrorMessage << result.Err;
  const std::unique_ptr<TCairoCanvas> tool = TCairoCanvas::LoadPng(png);

  TCaseEditorWindow blank;
  ASSERT_TRUE(blank.LoadFromFile(model)) << blank.LastLoadError;
  // Each image is 12 x 12 = 144 zero pixels. The images still have a size, so the painter places
  // them and calls StretchDraw as it would for visible symbols.
  blank.KeysImgList.assign(10, TCanvasImage{12, 12, std::vector<uint32_t>(144, 0)});
  // Taking the size from the tool's picture makes a position (x, y) mean the same spot in both
  // pictures compared below.
  blank.SetClientSize(tool->Width(), tool->Height());
  ASSERT_TRUE(blank.Update());
  // Where the symbols go, with the metrics of the picture's own fonts.
  TSymbolPlaces places(tool->Width(), tool->Height());
  // The same editor is painted once more at the same size, so the rectangles noted are in the
  // pixel coordinates of the comparison. The pixels of this canvas are not read.
  TDiagramPainter(blank, places).Paint({0, 0, tool->Width(), tool->Height()});
  const std::vector<TRect>& symbols = places.Places;
  ASSERT_EQ(symbols.size(), 2u);  // the primary and the foreign key

  // One counter for each symbol's rectangle, in the order of symbols; strays counts the differing
  // pixels that lie in none of them.
  std::vector<int> marked(symbols.size());
  int strays = 0;
  for (int y = 0; y < tool->Height(); ++y)
    for (int x = 0; x < tool->Width(); ++x) {
      if (tool->Pixel(x, y) == blank.WindowSurface().Pixel(x, y)) continue;
      bool inside = false;
      for (size_t i = 0; i < symbols.size(); ++i) {
        const TRect& r = symbols[i];
        // Right and Bottom lie just outside the rectangle: one from 30 to 42 holds columns 30 to
        // 41. The comma puts both the flag and the counter under this one condition.
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) inside = true, ++marked[i];
      }
      strays += !inside;
    }
  EXPECT_EQ(strays, 0);
  // No strays would also be the result of two identical pictures, so each symbol must change more
  // than 20 pixels as well.
  for (int count : marked) EXPECT_GT(count, 20);

  // A further painting records the calls instead of pixels. A name must reach the canvas whole, in
  // a single TextOut call, because the search compares complete strings.
  TRecordingCanvas recording(tool->Width(), tool->Height());
  TDiagramPainter(blank, recording).Paint({0, 0, tool->Width(), tool->Height()});
  std::vector<std::string> texts;
  for (const TCanvasCall& call : recording.CallsOf("TextOut")) texts.push_back(call.Text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "NR_\u00C4"), texts.end());
}

// The editor stands at scale 1 and is not scrolled, so window pixels equal document units. Moving
// an object here means moving its probes too.
TEST_F(DesignerTest, PixelProbes) {
  TCaseTable* table = AddTable(DocRect(50, 50, 250, 200), "ORDERS");
  table->Color = RGB(200, 220, 255);
  table->Shadow = true;
  table->Locked = true;
  TCaseTable* other = AddTable(DocRect(450, 50, 550, 200), "ITEMS");
  other->Color = clWhite;
  AddNote(DocRect(300, 250, 400, 350), "");
  AddView(DocRect(50, 250, 250, 390), "");
  // Both points are table centres: (50 + 250) / 2 = 150 and (450 + 550) / 2 = 500. The arrowhead
  // is still probed at 446, just before the left edge of ITEMS at 450.
  AddLink(table, other, {{150, 125}, {500, 125}});
  // The selected table is locked, so its grips are expected in red. They are probed 2 pixels
  // outside its corners (50, 50) and (250, 200).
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

// Selection handles are drawn in the merge-pen-not mode: what that costs
// follows the handles, not the window, which here grows sixteenfold.
TEST_F(DesignerTest, ASelectionPaintCostsWhatItsHandlesReach) {
  // Eight columns by five rows, 70 apart. The last table reaches (560, 350), inside the smaller
  // 600 x 400 canvas, so neither size cuts handles off and the two costs can be compared.
  for (int t = 0; t < 40; ++t) {
    const double x = 20 + (t % 8) * 70, y = 20 + (t / 8) * 70;
    editor.Selection.Add(AddTable(DocRect(x, y, x + 50, y + 50), "T" + std::to_string(t)));
  }
  std::vector<int64_t> costs;
  for (const TSize size : {TSize{600, 400}, TSize{2400, 1600}}) {
    // A canvas of its own for each size keeps the first painting's pixels out of the second count.
    TCairoCanvas canvas(size.cx, size.cy);
    TDiagramPainter(editor, canvas).Paint({0, 0, size.cx, size.cy});
    costs.push_back(canvas.RasterPixels());
  }
  // Without this, two counts of zero would pass the comparison that follows. The upper bound at
  // the end comes to 77,440 pixels.
  EXPECT_GT(costs[0], 0);
  EXPECT_EQ(costs[1], costs[0]);
  // Eight grips a handle, a fill and an outline each, within 11 x 11 pixels.
  EXPECT_LE(costs[0], 40 * 8 * 2 * 11 * 11);
}

// quaver-model png on a model of the fixture, read back by Python's zlib.
class ModelToolPng : public DesignerTest {
 public:
  // The document is saved anew on each call, so changes made to the editor between calls reach the
  // tool. The options are appended as they stand and need a leading space. The exit code is left
  // to the caller, since some tests expect a failure.
  ProcessResult Run(const std::string& options) {
    WriteFile(model, SaveDocument(document()));
    ProcessOptions run;
    run.UseInterpreter = false;
    run.CommandLine = (BuildDir() / "quaver-model").string() + " png " + model + " " + png + options;
    run.TimeoutMs = 120000;
    return RunProcess(run);
  }
  // "W H", then each pixel's colour as RRGGBB.
  std::vector<std::string> Read(const std::vector<std::string>& pixels) {
    ProcessOptions read;
    read.Arguments = {"/usr/bin/python3", (SourceDir() / "tests" / "designer" / "read_png.py").string(), png};
    // Each pixel is an "x,y" argument of its own; with none, the caller asks for the size line
    // alone.
    read.Arguments.insert(read.Arguments.end(), pixels.begin(), pixels.end());
    read.TimeoutMs = 120000;
    const ProcessResult result = RunProcess(read);
    // ASSERT_EQ cannot be used here, as it returns without a value and this method returns the
    // lines.
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    std::vector<std::string> lines;
    std::istringstream out(result.Out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }
  // Must stay declared before model and png: members are initialised in declaration order, and
  // both call dir.File.
  TempDir dir;
  const std::string model = dir.File("picture.model"), png = dir.File("picture.png");
};

// The picture starts where the leftmost and topmost objects do when they
// lie before the document's origin.
TEST_F(ModelToolPng, ObjectsAtNegativePositionsArePainted) {
  AddTable(DocRect(-200, -100, -50, 50), "WEST")->Color = RGB(200, 30, 30);
  AddTable(DocRect(100, 100, 200, 200), "EAST")->Color = RGB(30, 30, 200);
  const ProcessResult result = Run("");
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  // The objects span -200 to 200 and -100 to 200, 400 x 300 units, and the picture is 20 larger
  // each way.
  EXPECT_NE(result.Out.find("420 x 320 pixels"), std::string::npos) << result.Out;
  // WEST's fill at (-190, 40), EAST's at (110, 190), and the ground between.
  const std::vector<std::string> expected = {"420 320", "C81E1E", "1E1EC8", "FFFFFF", "000000"};
  // Document positions shift by (200, 100): (-190, 40) becomes pixel (10, 140). RGB(200, 30, 30)
  // reads as C81E1E, and (0, 0) is the black corner of WEST's border.
  EXPECT_EQ(Read({"10,140", "310,290", "75,250", "0,0"}), expected);
}

TEST_F(ModelToolPng, APictureTooLargeToMakeIsAnError) {
  struct Case {
    const char* what;
    TDocRect bounds;
    // The scales named are rounded down so that they fit: 16384 / 20020 = 0.818 gives 0.81, and
    // 16384 / 2002 = 8.184 gives 8.18. The limit of 163840 units is 16384 / 0.1.
    std::string options, message;
  } cases[] = {
      {"20,020 pixels wide at scale 1", DocRect(0, 0, 20000, 100), "",
       "quaver-model: the picture would be 20020 x 120 pixels, more than 16384 a side; the largest scale that "
       "fits is 0.81\n"},
      {"2,002 units high at scale 16", DocRect(0, 0, 100, 1982), " --scale 16",
       "quaver-model: the picture would be 1920 x 32032 pixels, more than 16384 a side; the largest scale that "
       "fits is 8.18\n"},
      {"200,000 units wide", DocRect(0, 0, 200000, 100), " --scale 0.1",
       "quaver-model: the objects reach past 163840 units, more than a picture of at most 16384 pixels a side "
       "holds at any scale from 0.1\n"},
      {"a table at 1e300", DocRect(1e300, 0, 1e300 + 100, 100), "",
       "quaver-model: the model holds coordinates no picture can hold: object * at 1E300, 0, 1E300, 100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leaves one table in the model for each case, so its bounds alone decide the picture's size.
    editor.Clear();
    AddTable(c.bounds, "WIDE");
    const ProcessResult result = Run(c.options);
    EXPECT_EQ(result.ExitCode, 1);
    // "*" stands for the object's handle.
    const size_t star = std::min(c.message.find('*'), c.message.size());
    // Without a "*", star is the message's length: the whole message must then open the error
    // output, and tail is empty.
    const std::string tail = star < c.message.size() ? c.message.substr(star + 1) : "";
    EXPECT_EQ(result.Err.substr(0, star), c.message.substr(0, star));
    // The size check keeps the part before the handle and the part after it from matching the same
    // characters.
    EXPECT_TRUE(result.Err.size() >= star + tail.size() && result.Err.ends_with(tail)) << result.Err;
    // The cases share one png path, so a picture written by an earlier case would show up here
    // too.
    EXPECT_FALSE(std::filesystem::exists(png));
  }
  // The scale named fits.
  editor.Clear();
  AddTable(DocRect(0, 0, 20000, 100), "WIDE");
  const ProcessResult result = Run(" --scale 0.81");
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  // The width is 20020 x 0.81 = 16216.2, cut to 16216 and below the limit of 16384.
  EXPECT_EQ(Read({})[0], "16216 100");
}

}  // namespace
}  // namespace quaver::test
