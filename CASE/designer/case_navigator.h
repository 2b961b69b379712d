// TCaseNavigator: the whole document scaled down, with a red frame around
// the part its editor shows; pressing and dragging in it scrolls the editor.
#pragma once

#include "CASE/doc_geometry.h"
#include "platform/canvas/headless_control.h"

namespace quaver {

class TCaseEditorWindow;

class TCaseNavigator : public THeadlessControl {
 public:
  TCaseNavigator();
  ~TCaseNavigator() override;

  TCaseEditorWindow* CaseEditor() const { return editor_; }
  // Binds both ways; nullptr unbinds.
  void SetCaseEditor(TCaseEditorWindow* editor);
  bool DrawOccupiedArea() const { return occupied_; }
  void SetDrawOccupiedArea(bool value);
  void UpdateExtent();

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

  // The shown extent and the frame, for a host that wants them.
  TDocPoint Origin;
  int32_t ExtentWidth = 0, ExtentHeight = 0;
  double PictureScale = 0;
  TRect Frame;

 protected:
  void Paint(TCanvas& window, const TRect& update) override;

 private:
  TPoint ToPixel(double x, double y) const;
  TDocPoint ToDocument(int32_t x, int32_t y) const;
  void ComputeFrame();
  void DrawObjects(TCanvas& canvas);

  TCaseEditorWindow* editor_ = nullptr;
  bool occupied_ = false;
  bool dragging_ = false;
  bool recomputeFrame_ = true;
  TPoint last_;
};

}  // namespace quaver
