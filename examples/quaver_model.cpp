// quaver-model: small jobs on a design model file, one command a run.
//   quaver-model xml MODEL OUT.xml [FLAGS]    the model's XML form (flags as
//                                              ExportToXML's, default 2)
//   quaver-model from-xml IN.xml OUT.model    an XML form back to a model file
//   quaver-model png MODEL OUT.png [--scale S] [--area NAME]
//                                              the diagram of one subject area
//                                              (the main one unless named),
//                                              with key symbols of our own;
//                                              a picture too large to make,
//                                              or of coordinates out of
//                                              reach, is an error
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CASE/case_editor.h"
#include "CASE/designer/case_editor_window.h"
#include "engine/handle_stream64.h"
#include "platform/rtl/strings.h"

namespace {

using quaver::TCaseEditor;
using Args = std::vector<std::string>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "quaver-model: %s\n", message.c_str());
  return 1;
}

int ToXml(const Args& args) {
  if (args.size() < 2 || args.size() > 3) return Fail("usage: xml MODEL OUT.xml [FLAGS]");
  int32_t flags = 2;
  if (args.size() == 3 && !quaver::TryStrToInt(args[2], flags)) return Fail("FLAGS is no number: " + args[2]);
  TCaseEditor editor;
  if (!editor.LoadFromFile(args[0])) return Fail(editor.LastLoadError);
  editor.SaveToXMLFile(args[1], flags);
  return 0;
}

int FromXml(const Args& args) {
  if (args.size() != 2) return Fail("usage: from-xml IN.xml OUT.model");
  TCaseEditor editor;
  if (!editor.LoadFromXMLFile(args[0])) return Fail(editor.LastLoadError);
  quaver::TFileStream64 out(args[1], quaver::fmCreate);
  editor.Document->SaveToStream(out);
  out.Close();
  return 0;
}

// Key symbols of our own drawing, 12 x 12 on a transparent ground: a key
// with its bow on the left, gold for the fields of the primary key (images 0
// to 7 by position, 8 unused) and blue for foreign keys (image 9).
quaver::TCanvasImage KeyImage(uint32_t color) {
  quaver::TCanvasImage image{12, 12, std::vector<uint32_t>(144, 0)};
  const auto put = [&](int x, int y) { image.Pixels[static_cast<size_t>(y) * 12 + x] = color; };
  for (int y = 2; y <= 9; ++y)
    for (int x = 0; x <= 6; ++x) {
      const double dx = x - 3.0, dy = y - 5.5, d2 = dx * dx + dy * dy;
      if (d2 >= 1.5 && d2 <= 10) put(x, y);  // the bow, a ring
    }
  for (int x = 6; x <= 11; ++x) put(x, 5), put(x, 6);  // the shaft
  for (int y = 7; y <= 8; ++y) put(9, y), put(11, y);   // the bit
  return image;
}

std::vector<quaver::TCanvasImage> KeyImages() {
  std::vector<quaver::TCanvasImage> images(9, KeyImage(0xFFD4A017));
  images.push_back(KeyImage(0xFF2F6FC8));
  return images;
}

// The largest picture side written, in pixels: the window and the back
// buffer take four bytes a pixel each. The smallest scale the tool takes.
constexpr int32_t kMaxSide = 16384;
constexpr double kMinScale = 0.1;

// What a picture shows, in document units: from the document's origin, or
// from further left and up where objects lie there, to 20 units past the
// objects' far corner.
struct TPictureSpan {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

TPictureSpan PictureSpan(quaver::TDocument& document) {
  quaver::TDocPoint origin;
  int32_t width = 0, height = 0;
  document.GetObjectsExtent(origin, width, height, false);
  TPictureSpan span{std::min(0.0, origin.X), std::min(0.0, origin.Y), 0, 0};
  span.Width = origin.X + width + 20 - span.Left;
  span.Height = origin.Y + height + 20 - span.Top;
  return span;
}

// Empty when the span fits a picture at the scale; else why not, said
// before any picture memory is taken.
std::string PictureSizeError(const TPictureSpan& span, double scale) {
  char text[300];
  if (!(std::trunc(span.Width * kMinScale) <= kMaxSide && std::trunc(span.Height * kMinScale) <= kMaxSide)) {
    std::snprintf(text, sizeof text,
                  "the objects reach past %g units, more than a picture of at most %d pixels a side holds at any "
                  "scale from %g",
                  kMaxSide / kMinScale, kMaxSide, kMinScale);
    return text;
  }
  const double width = std::trunc(span.Width * scale), height = std::trunc(span.Height * scale);
  if (width <= kMaxSide && height <= kMaxSide) return {};
  const double fits = std::max(kMinScale, std::floor(kMaxSide / std::max(span.Width, span.Height) * 100) / 100);
  std::snprintf(text, sizeof text,
                "the picture would be %.0f x %.0f pixels, more than %d a side; the largest scale that fits is %g",
                width, height, kMaxSide, fits);
  return text;
}

quaver::TArea* FindArea(quaver::TDocument& document, const std::string& name) {
  for (quaver::TDocumentMember* member : document.Areas->Members())
    if (auto* area = dynamic_cast<quaver::TArea*>(member); area && area->Name == name) return area;
  return nullptr;
}

int ToPng(const Args& args) {
  if (args.size() < 2) return Fail("usage: png MODEL OUT.png [--scale S] [--area NAME]");
  double scale = 1;
  std::string areaName;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--scale" && i + 1 < args.size()) {
      char* end = nullptr;
      scale = std::strtod(args[++i].c_str(), &end);
      if (*end != 0 || !(scale >= kMinScale && scale <= 16)) return Fail("the scale must be a number from 0.1 to 16");
    } else if (args[i] == "--area" && i + 1 < args.size()) {
      areaName = args[++i];
    } else {
      return Fail("usage: png MODEL OUT.png [--scale S] [--area NAME]");
    }
  }
  quaver::TCaseEditorWindow editor;
  {
    // Coordinates out of reach load at the origin, where no picture may
    // show them.
    const quaver::TLoadProblems loaded;
    if (!editor.LoadFromFile(args[0])) return Fail(editor.LastLoadError);
    const std::vector<std::string>& resets = loaded.Resets();
    if (!resets.empty())
      return Fail("the model holds coordinates no picture can hold: " + resets.front() +
                  (resets.size() > 1 ? " and " + std::to_string(resets.size() - 1) + " more" : ""));
  }
  editor.KeysImgList = KeyImages();
  quaver::TDocument& document = *editor.Document;
  if (!areaName.empty()) {
    quaver::TArea* area = FindArea(document, areaName);
    if (!area) return Fail("no subject area named \"" + areaName + "\"");
    document.CurrentArea = area;
  }
  const TPictureSpan span = PictureSpan(document);
  if (const std::string error = PictureSizeError(span, scale); !error.empty()) return Fail(error);
  editor.SetScale(scale);
  editor.UpdateScrollRanges();
  editor.ViewOrigin = {quaver::SaturatedTrunc(span.Left * scale + 0.5), quaver::SaturatedTrunc(span.Top * scale + 0.5)};
  const auto side = [&](double units) { return std::max(100, quaver::SaturatedTrunc(units * scale)); };
  editor.SetClientSize(side(span.Width), side(span.Height));
  editor.Update();
  editor.WindowSurface().SavePng(args[1]);
  std::printf("%s: %d x %d pixels\n", args[1].c_str(), editor.ClientWidth(), editor.ClientHeight());
  return 0;
}

struct Command {
  const char* Name;
  const char* Usage;
  std::function<int(const Args&)> Run;
};

const Command kCommands[] = {
    {"xml", "xml MODEL OUT.xml [FLAGS]", ToXml},
    {"from-xml", "from-xml IN.xml OUT.model", FromXml},
    {"png", "png MODEL OUT.png [--scale S] [--area NAME]", ToPng},
};

int Usage() {
  std::string text = "usage:";
  for (const Command& command : kCommands) text += std::string("\n  quaver-model ") + command.Usage;
  return Fail(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  const Args args(argv + 2, argv + argc);
  for (const Command& command : kCommands) {
    if (name != command.Name) continue;
    try {
      return command.Run(args);
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }
  return Usage();
}
