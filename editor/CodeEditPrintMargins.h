// Page margins of the print settings. Values are kept in millimetres and read and written in
// the chosen unit system.
#pragma once

#include "editor/CodeEditPrintTypes.h"
#include "platform/Persistent.h"

namespace kv::editor {

class TCodeEditPrintMargins : public TPersistent {
 public:
  TCodeEditPrintMargins() = default;

  // Copies every value (the unit system too) from another margins object; other sources raise
  // EConvertError.
  void Assign(const TPersistent* source) override;

  TUnitSystem UnitSystem() const { return unitSystem_; }
  void SetUnitSystem(TUnitSystem value) { unitSystem_ = value; }

  // Each in the unit system.
  double Left() const { return FromMM(left_); }
  double Right() const { return FromMM(right_); }
  double Top() const { return FromMM(top_); }
  double Bottom() const { return FromMM(bottom_); }
  double Header() const { return FromMM(header_); }
  double Footer() const { return FromMM(footer_); }
  double LeftHFTextIndent() const { return FromMM(leftHFTextIndent_); }
  double RightHFTextIndent() const { return FromMM(rightHFTextIndent_); }
  double HFInternalMargin() const { return FromMM(hfInternalMargin_); }
  double Gutter() const { return FromMM(gutter_); }
  void SetLeft(double value) { left_ = ToMM(value); }
  void SetRight(double value) { right_ = ToMM(value); }
  void SetTop(double value) { top_ = ToMM(value); }
  void SetBottom(double value) { bottom_ = ToMM(value); }
  void SetHeader(double value) { header_ = ToMM(value); }
  void SetFooter(double value) { footer_ = ToMM(value); }
  void SetLeftHFTextIndent(double value) { leftHFTextIndent_ = ToMM(value); }
  void SetRightHFTextIndent(double value) { rightHFTextIndent_ = ToMM(value); }
  void SetHFInternalMargin(double value) { hfInternalMargin_ = ToMM(value); }
  void SetGutter(double value) { gutter_ = ToMM(value); }

  bool MirrorMargins() const { return mirrorMargins_; }
  void SetMirrorMargins(bool value) { mirrorMargins_ = value; }

  // Conversions between millimetres and the unit system.
  double FromMM(double mm) const;
  double ToMM(double value) const;

 private:
  TUnitSystem unitSystem_ = usMM;
  // Millimetres.
  double left_ = 25, right_ = 15, top_ = 25, bottom_ = 25, header_ = 15, footer_ = 15;
  double leftHFTextIndent_ = 2, rightHFTextIndent_ = 2, hfInternalMargin_ = 0.5, gutter_ = 0;
  bool mirrorMargins_ = false;
};

}  // namespace kv::editor
